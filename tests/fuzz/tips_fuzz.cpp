// The tip options line as read from a settings file, and the layout of a tip text with its
// cut to fit the screen and its merge with the tip before it, on hostile text.
#include "fuzz_util.h"

#include "core/textline.h"
#include "app/attention.h"

namespace {

int tips_fuzz_width(void *, const char *text)
{
    return 7 * (int)std::strlen(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    int allow_cut = in.ConsumeBool();
    int work_width = in.ConsumeIntegralInRange<int>(0, 4000);
    int work_height = in.ConsumeIntegralInRange<int>(0, 3000);
    int font_height = in.ConsumeIntegralInRange<int>(1, 60);
    std::string options = fuzz_text(in, 600);
    std::string title = fuzz_text(in, 400);
    std::string text = fuzz_text(in, 4400);
    std::string more = fuzz_text(in, 4400);

    int values[TIPOPT_COUNT];
    tipopts_parse(options.c_str(), values);
    if (values[TIPOPT_MAXIMUM] < 5 || values[TIPOPT_MAXIMUM] > 50 || values[TIPOPT_DELAY] < 3 ||
        values[TIPOPT_DELAY] > 60)
        std::abort();
    char line[BUF_LINE];
    tipopts_format(values, line);
    int again[TIPOPT_COUNT];
    tipopts_parse(line, again);
    if (std::memcmp(values, again, sizeof values) != 0)
        std::abort();

    TipRecord *tip = (TipRecord *)std::calloc(1, sizeof(TipRecord));
    if (!tip)
        return 0;
    buf_copy(tip->title, title.c_str());
    buf_copy(tip->text, text.c_str());
    TipMeasure measure = {tips_fuzz_width, nullptr, "Tahoma", font_height};
    int laid = tip_layout_compute(tip, allow_cut, work_width, work_height, &measure);
    if (laid && tip->cut && tip->height > work_height / 2 && tip->lines && tip->lines->next)
        std::abort();
    if (tip_merge_text(tip->text, sizeof tip->text, more.c_str()) && std::strlen(tip->text) > BUF_LINE_CAP + 4)
        std::abort();
    tip_layout_compute(tip, 0, work_width, work_height, &measure);
    list_free(&tip->lines);
    std::free(tip);
    return 0;
}
