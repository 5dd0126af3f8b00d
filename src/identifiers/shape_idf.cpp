// Point-in-shape tests for picture-window scripts: rectangles, ellipses, rounded rectangles
// and polygons, and whether two polygons touch or overlap. Regions follow the pixel rules
// of the window system: a pixel belongs to a shape when its centre lies inside, so the right
// and bottom edges stay outside.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "identifiers/builtins.h"

namespace {

struct ShapePoint {
    long long x, y;
};

// A number read as a decimal and cut toward zero, kept inside 32 bits.
long long shape_cut(const char *text)
{
    double v = atof(text);
    if (!(v == v))
        return 0;
    if (v > 2147483647.0)
        return 2147483647LL;
    if (v < -2147483648.0)
        return -2147483648LL;
    return (long long)v;
}

long long shape_int(const char *text)
{
    long long v = idf_read_int(text);
    return std::max(-2147483648LL, std::min(2147483647LL, v));
}

int shape_in_rect(long long x, long long y, long long rx, long long ry, long long w, long long h)
{
    return x >= rx && x < rx + w && y >= ry && y < ry + h;
}

// The ellipse inscribed in the box; its left- and right-most points count as outside.
int shape_in_ellipse(double x, double y, double rx, double ry, double w, double h)
{
    double cx = rx + w / 2, cy = ry + h / 2;
    double q = 2 * (x - cx) / w;
    double rest = 1 - q * q;
    if (!(rest >= 0))
        return 0;
    double half = std::sqrt(rest) * h / 2;
    if (half == 0 || !(half == half))
        return 0;
    return std::fabs(y - cy) <= std::fabs(half);
}

// The x positions where the horizontal line at y crosses the polygon's edges, sorted, each
// with the edge's direction (+1 downward, -1 upward).
void shape_crossings(const std::vector<ShapePoint> &p, double y, std::vector<std::pair<double, int>> &out)
{
    out.clear();
    size_t n = p.size();
    for (size_t i = 0; i < n; i++) {
        const ShapePoint &a = p[i], &b = p[(i + 1) % n];
        if (a.y == b.y)
            continue;
        double ay = (double)a.y, by = (double)b.y;
        // Half-open in y so a vertex is counted once.
        if ((y >= ay && y < by) || (y >= by && y < ay)) {
            double x = (double)a.x + (y - ay) * (double)(b.x - a.x) / (by - ay);
            out.push_back({x, a.y < b.y ? 1 : -1});
        }
    }
    std::sort(out.begin(), out.end());
}

// Whether the centre of pixel (x, y) lies inside the polygon; alternate or winding filling.
int shape_pixel_in_polygon(const std::vector<ShapePoint> &p, long long x, long long y, int winding)
{
    std::vector<std::pair<double, int>> cross;
    double cx = (double)x + 0.5;
    shape_crossings(p, (double)y + 0.5, cross);
    int count = 0, wind = 0;
    for (const auto &c : cross) {
        if (c.first > cx)
            break;
        count++;
        wind += c.second;
    }
    return winding ? wind != 0 : (count & 1);
}

// The inside spans of one row of pixel centres: [first, last] pixel columns.
void shape_row_spans(const std::vector<ShapePoint> &p, long long row, std::vector<std::pair<long long, long long>> &spans)
{
    std::vector<std::pair<double, int>> cross;
    shape_crossings(p, (double)row + 0.5, cross);
    spans.clear();
    int wind = 0;
    double start = 0;
    for (const auto &c : cross) {
        int before = wind;
        wind += c.second;
        if (before == 0 && wind != 0) {
            start = c.first;
        } else if (before != 0 && wind == 0) {
            // Pixel centres px + 0.5 with start <= px + 0.5 < end.
            long long first = (long long)std::ceil(start - 0.5);
            long long last = (long long)std::ceil(c.first - 0.5) - 1;
            if (first <= last)
                spans.push_back({first, last});
        }
    }
}

void shape_bounds(const std::vector<ShapePoint> &p, long long *top, long long *bottom)
{
    *top = p[0].y;
    *bottom = p[0].y;
    for (const ShapePoint &v : p) {
        *top = std::min(*top, v.y);
        *bottom = std::max(*bottom, v.y);
    }
}

// Whether the two winding-filled polygons share a pixel. The rows are those their bounds
// share; a very tall overlap is sampled at its vertex rows and evenly between them, which
// is exact for any shape a window can show.
int shape_regions_meet(const std::vector<ShapePoint> &a, const std::vector<ShapePoint> &b)
{
    long long at, ab, bt, bb;
    shape_bounds(a, &at, &ab);
    shape_bounds(b, &bt, &bb);
    long long top = std::max(at, bt), bottom = std::min(ab, bb);
    if (top >= bottom)
        return 0;
    std::vector<long long> rows;
    const long long most = 65536;
    if (bottom - top <= most) {
        for (long long r = top; r < bottom; r++)
            rows.push_back(r);
    } else {
        for (const auto *poly : {&a, &b})
            for (const ShapePoint &v : *poly)
                for (long long r : {v.y - 1, v.y})
                    if (r >= top && r < bottom)
                        rows.push_back(r);
        long long step = (bottom - top) / most + 1;
        for (long long r = top; r < bottom; r += step)
            rows.push_back(r);
    }
    std::vector<std::pair<long long, long long>> sa, sb;
    for (long long r : rows) {
        shape_row_spans(a, r, sa);
        if (sa.empty())
            continue;
        shape_row_spans(b, r, sb);
        size_t i = 0, j = 0;
        while (i < sa.size() && j < sb.size()) {
            if (std::max(sa[i].first, sb[j].first) <= std::min(sa[i].second, sb[j].second))
                return 1;
            if (sa[i].second < sb[j].second)
                i++;
            else
                j++;
        }
    }
    return 0;
}

// Two edges touch when, moved to the parameters of their crossing (each held to its edge),
// they reach exactly the same point. Parallel edges never touch.
int shape_edges_touch(const ShapePoint &p1, const ShapePoint &p2, const ShapePoint &q1, const ShapePoint &q2)
{
    double rx = (double)(p2.x - p1.x), ry = (double)(p2.y - p1.y);
    double sx = (double)(q2.x - q1.x), sy = (double)(q2.y - q1.y);
    double d = rx * sy - ry * sx;
    if (d == 0)
        return 0;
    double qx = (double)(q1.x - p1.x), qy = (double)(q1.y - p1.y);
    double t = (qx * sy - qy * sx) / d;
    double u = (qx * ry - qy * rx) / d;
    t = std::min(1.0, std::max(0.0, t));
    u = std::min(1.0, std::max(0.0, u));
    return (double)p1.x + t * rx == (double)q1.x + u * sx && (double)p1.y + t * ry == (double)q1.y + u * sy;
}

// One vertex becomes three copies of itself, two get the first appended, and a longer
// polygon is closed when its last vertex differs from its first.
void shape_close(std::vector<ShapePoint> &p)
{
    if (p.size() == 1)
        p.insert(p.end(), 2, p[0]);
    else if (p.size() == 2)
        p.push_back(p[0]);
    else if (p.back().x != p[0].x || p.back().y != p[0].y)
        p.push_back(p[0]);
}

}  // namespace

int idf_inrect(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 6, 6, &answer))
        return answer;
    long long v[6];
    for (int i = 0; i < 6; i++)
        v[i] = shape_cut(idf_arg_text(call, i));
    return idf_answer_bool(call, shape_in_rect(v[0], v[1], v[2], v[3], v[4], v[5]));
}

int idf_inellipse(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 6, 6, &answer))
        return answer;
    double v[6];
    for (int i = 0; i < 6; i++)
        v[i] = atof(idf_arg_text(call, i));
    return idf_answer_bool(call, shape_in_ellipse(v[0], v[1], v[2], v[3], v[4], v[5]));
}

int idf_inroundrect(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 8, 8, &answer))
        return answer;
    double v[8];
    for (int i = 0; i < 8; i++)
        v[i] = atof(idf_arg_text(call, i));
    long long c[6];
    for (int i = 0; i < 6; i++)
        c[i] = shape_cut(idf_arg_text(call, i));
    if (!shape_in_rect(c[0], c[1], c[2], c[3], c[4], c[5]))
        return idf_answer_bool(call, 0);
    double x = v[0], y = v[1], rx = v[2], ry = v[3], w = v[4], h = v[5], cw = v[6], ch = v[7];
    double dx = x - rx, dy = y - ry;
    int left = dx < cw / 2, right = dx > w - cw / 2;
    int top = dy < ch / 2, bottom = dy > h - ch / 2;
    if (!((left || right) && (top || bottom)))
        return idf_answer_bool(call, 1);
    double bx = left ? rx : rx + w - cw;
    double by = top ? ry : ry + h - ch;
    return idf_answer_bool(call, shape_in_ellipse(x, y, bx, by, cw, ch));
}

int idf_inpoly(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 2, 9998, &answer))
        return answer;
    int n = idf_arg_count(call);
    if (n % 2) {
        idf_done(call);
        return idf_fail(call, IDF_ERR_INVALID);
    }
    if (n == 2)
        return idf_answer_bool(call, 0);
    std::vector<ShapePoint> poly;
    try {
        poly.reserve((size_t)(n - 2) / 2);
    } catch (...) {
        idf_done(call);
        return idf_fail(call, IDF_ERR_MEMORY);
    }
    for (int i = 2; i + 1 < n; i += 2)
        poly.push_back({shape_int(idf_arg_text(call, i)), shape_int(idf_arg_text(call, i + 1))});
    long long x = shape_cut(idf_arg_text(call, 0)), y = shape_cut(idf_arg_text(call, 1));
    return idf_answer_bool(call, shape_pixel_in_polygon(poly, x, y, 0));
}

int idf_onpoly(IdfCall *call)
{
    int answer;
    if (!idf_args_ready(call, 99, 6, 9998, &answer))
        return answer;
    int n = idf_arg_count(call);
    long long count1 = idf_read_int(idf_arg_text(call, 0)), count2 = idf_read_int(idf_arg_text(call, 1));
    long long pairs = (n - 2) / 2;
    if (count1 <= 0 || count2 <= 0 || count1 > pairs || count2 > pairs - count1) {
        idf_done(call);
        return idf_fail(call, IDF_ERR_INVALID);
    }
    std::vector<ShapePoint> a, b;
    try {
        a.reserve((size_t)count1 + 2);
        b.reserve((size_t)count2 + 2);
    } catch (...) {
        idf_done(call);
        return idf_fail(call, IDF_ERR_MEMORY);
    }
    int at = 2;
    for (long long i = 0; i < count1; i++, at += 2)
        a.push_back({shape_int(idf_arg_text(call, at)), shape_int(idf_arg_text(call, at + 1))});
    for (long long i = 0; i < count2; i++, at += 2)
        b.push_back({shape_int(idf_arg_text(call, at)), shape_int(idf_arg_text(call, at + 1))});
    shape_close(a);
    shape_close(b);
    for (size_t i = 0; i + 1 < a.size(); i++)
        for (size_t j = 0; j + 1 < b.size(); j++)
            if (shape_edges_touch(a[i], a[i + 1], b[j], b[j + 1]))
                return idf_answer_bool(call, 1);
    return idf_answer_bool(call, shape_regions_meet(a, b));
}
