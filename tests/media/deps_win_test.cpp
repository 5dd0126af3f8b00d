// The cross-built regex and image libraries link into a Windows program and work there:
// each one round-trips real data and rejects broken input with an error, not a crash.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <pcre2.h>
#include <png.h>
#include <jpeglib.h>
#include <gif_lib.h>
#include <zlib.h>

namespace {

// ---- PCRE2 ----

struct Regex {
  // Stays null when the pattern does not compile; the tests check it before any match, and the
  // destructor may pass it on, since pcre2_code_free ignores null.
  pcre2_code* code = nullptr;
  int error = 0;
  PCRE2_SIZE error_offset = 0;
  Regex(const char* pattern, uint32_t options) {
    // The pattern is read up to its zero byte. error and error_offset describe a failure and mean
    // something only when code came back null.
    code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, options,
                         &error, &error_offset, nullptr);
  }
  ~Regex() { pcre2_code_free(code); }
};

// Returns the match count (>0), or a PCRE2 error code; fills groups with the captures.
int regex_run(const Regex& re, const char* subject, std::vector<std::string>* groups, bool jit) {
  // Sized from the pattern, so there is room for the whole match and each of its groups; a match
  // can then not return 0, PCRE2's sign for too small a vector.
  pcre2_match_data* md = pcre2_match_data_create_from_pattern(re.code, nullptr);
  auto s = reinterpret_cast<PCRE2_SPTR>(subject);
  // The JIT entry point needs a pattern that pcre2_jit_compile has already taken, so a caller
  // passing jit must have done that first.
  int rc = jit ? pcre2_jit_match(re.code, s, strlen(subject), 0, 0, md, nullptr)
               : pcre2_match(re.code, s, strlen(subject), 0, 0, md, nullptr);
  // On no match or an error the groups are left as they were. Captures are appended, so the caller
  // passes an empty vector.
  if (rc > 0 && groups) {
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    for (int i = 0; i < rc; i++) groups->emplace_back(subject + ov[2 * i], ov[2 * i + 1] - ov[2 * i]);
  }
  // The offsets belong to the match data, so the captures are copied into strings before it goes.
  pcre2_match_data_free(md);
  return rc;
}

TEST(DepsPcre2, CompilesAndMatchesWithCaptures) {
  struct Case { const char* pattern; uint32_t options; const char* subject; int rc; const char* g1; };
  // The expected rc is one more than the highest group that matched: three groups give 4. A
  // capture is cut from the subject, not the pattern, so (HELLO) without case yields "hello".
  const Case cases[] = {
      {"^(\\w+)!(\\w+)@([\\w.]+)$", 0, "nick!user@host.example", 4, "nick"},
      {"^(\\w+)!", 0, "no separator here", PCRE2_ERROR_NOMATCH, nullptr},
      {"(HELLO) world", PCRE2_CASELESS, "say hello World", 2, "hello"},
      // Unicode classes: \w must take the two-byte letter with PCRE2_UCP.
      {"^(\\w+)$", PCRE2_UTF | PCRE2_UCP, "caf\xC3\xA9", 2, "caf\xC3\xA9"},
      {"^(\\w+)$", 0, "caf\xC3\xA9", PCRE2_ERROR_NOMATCH, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    Regex re(c.pattern, c.options);
    ASSERT_NE(re.code, nullptr);
    std::vector<std::string> groups;
    // Stops the test on a wrong count, before the captures are indexed.
    ASSERT_EQ(regex_run(re, c.subject, &groups, false), c.rc);
    if (c.g1) {
      EXPECT_EQ(groups.at(1), c.g1);
    }
  }
}

TEST(DepsPcre2, JitGivesTheSameResult) {
  Regex re("(\\d+)-(\\d+)", 0);
  ASSERT_NE(re.code, nullptr);
  // Has to succeed before regex_run is called with jit set; 0 is success.
  ASSERT_EQ(pcre2_jit_compile(re.code, PCRE2_JIT_COMPLETE), 0);
  std::vector<std::string> groups;
  ASSERT_EQ(regex_run(re, "range 10-250 ok", &groups, true), 3);
  EXPECT_EQ(groups[1], "10");
  EXPECT_EQ(groups[2], "250");
}

TEST(DepsPcre2, BadPatternReportsErrorAndOffset) {
  Regex re("abc(def", 0);
  EXPECT_EQ(re.code, nullptr);
  // The pattern has seven characters and the group is still open at its end, so the offset is 7,
  // just past the last one.
  EXPECT_EQ(re.error_offset, 7u);
  PCRE2_UCHAR msg[256];
  ASSERT_GT(pcre2_get_error_message(re.error, msg, sizeof msg), 0);
  EXPECT_NE(strstr(reinterpret_cast<char*>(msg), "missing closing parenthesis"), nullptr);
}

// ---- libpng (and zlib under it) ----

std::vector<unsigned char> test_pixels(int w, int h, int channels) {
  std::vector<unsigned char> px(w * h * channels);
  // 37 is odd, so the first 256 bytes all differ, and a swapped channel or shifted row shows in
  // the comparison. The first RGBA pixel is 11, 48, 85, 122, so the alpha varies too.
  for (size_t i = 0; i < px.size(); i++) px[i] = static_cast<unsigned char>(i * 37 + 11);
  return px;
}

std::vector<unsigned char> png_encode(const std::vector<unsigned char>& px, int w, int h) {
  png_image img;
  // The simplified libpng interface wants the structure zeroed, with the version set, before its
  // first call.
  memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = w;
  img.height = h;
  img.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With no buffer given, this call only works out how many bytes the file needs and puts them in
  // size. The row stride of 0 means rows packed without gaps.
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, px.data(), 0, nullptr)) return {};
  std::vector<unsigned char> out(size);
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, px.data(), 0, nullptr)) return {};
  // The second call sets size to what it really wrote, so the vector is trimmed to that.
  out.resize(size);
  return out;
}

// Returns 1 and the RGBA pixels when the data decodes, 0 (with the image freed) when not.
int png_decode(const std::vector<unsigned char>& data, png_image* img, std::vector<unsigned char>* px) {
  memset(img, 0, sizeof *img);
  img->version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(img, data.data(), data.size())) return 0;
  // Set between the two read calls: the first fills in the format of the file, and changing it
  // here asks for RGBA output. PNG_IMAGE_SIZE below depends on it: 5 by 3 pixels give 60 bytes.
  img->format = PNG_FORMAT_RGBA;
  px->assign(PNG_IMAGE_SIZE(*img), 0);
  if (!png_image_finish_read(img, nullptr, px->data(), 0, nullptr)) {
    png_image_free(img);
    return 0;
  }
  return 1;
}

TEST(DepsPng, RoundTripsRgbaInMemory) {
  const int w = 5, h = 3;
  std::vector<unsigned char> px = test_pixels(w, h, 4);
  std::vector<unsigned char> data = png_encode(px, w, h);
  ASSERT_GT(data.size(), 8u);
  EXPECT_EQ(memcmp(data.data(), "\x89PNG\r\n\x1a\n", 8), 0);

  png_image img;
  std::vector<unsigned char> back;
  ASSERT_EQ(png_decode(data, &img, &back), 1) << img.message;
  EXPECT_EQ(img.width, (png_uint_32)w);
  EXPECT_EQ(img.height, (png_uint_32)h);
  // PNG is lossless and both sides use the same 8-bit RGBA layout, so equality must be exact.
  EXPECT_EQ(back, px);
}

TEST(DepsPng, BrokenDataFailsCleanly) {
  std::vector<unsigned char> data = png_encode(test_pixels(8, 8, 4), 8, 8);
  ASSERT_FALSE(data.empty());
  png_image img;
  std::vector<unsigned char> back;

  // The first half keeps the signature but loses the end of the file, while the garbage below
  // lacks even the signature.
  std::vector<unsigned char> cut(data.begin(), data.begin() + data.size() / 2);
  EXPECT_EQ(png_decode(cut, &img, &back), 0);

  std::vector<unsigned char> garbage(64, 0x5a);
  EXPECT_EQ(png_decode(garbage, &img, &back), 0);
}

TEST(DepsZlib, CompressRoundTrip) {
  std::string text(2000, 'q');
  text += "tail";
  // clen goes in as the room available and comes out as the bytes used. compressBound gives room
  // enough for the worst case, so compress cannot run short.
  uLongf clen = compressBound(text.size());
  std::vector<Bytef> comp(clen);
  ASSERT_EQ(compress(comp.data(), &clen, reinterpret_cast<const Bytef*>(text.data()), text.size()), Z_OK);
  // 2004 bytes, nearly all the same letter, must shrink below 200, which shows that the data was
  // really compressed and not just stored.
  EXPECT_LT(clen, text.size() / 10);
  std::vector<Bytef> back(text.size());
  uLongf blen = back.size();
  ASSERT_EQ(uncompress(back.data(), &blen, comp.data(), clen), Z_OK);
  EXPECT_EQ(std::string(back.begin(), back.begin() + blen), text);
}

// ---- libjpeg ----

// libjpeg's default error handler ends the process; jump back instead.
struct JpegError {
  // Must stay the first member: libjpeg only knows the address of mgr, and the error handler casts
  // that address back to the whole JpegError.
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

void jpeg_error_exit_jump(j_common_ptr cinfo) {
  // libjpeg does not expect error_exit to return, so control goes back to the setjmp in the
  // encoder or decoder, which then sees 1 and cleans up.
  longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// Takes the place of emit_message while decoding, so warnings about bad data do not clutter the
// test output.
void jpeg_quiet(j_common_ptr, int) {}

std::vector<unsigned char> jpeg_encode(const std::vector<unsigned char>& rgb, int w, int h) {
  jpeg_compress_struct c;
  JpegError err;
  // The error manager is attached before jpeg_create_compress, because creating the object can
  // already report an error through it.
  c.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_error_exit_jump;
  // Starting from null makes jpeg_mem_dest allocate the buffer itself; it is then the caller's to
  // free.
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&c);
    free(buf);
    return {};
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = w;
  c.image_height = h;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 100, TRUE);
  // Full-resolution colour, so that a colour edge stays sharp.
  c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = 1;
  jpeg_start_compress(&c, TRUE);
  // jpeg_write_scanlines advances next_scanline, so the loop needs no counter of its own.
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<unsigned char*>(&rgb[c.next_scanline * w * 3]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  // Flushes the last data and settles buf and size, so the copy into out must come after it.
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<unsigned char> out(buf, buf + size);
  free(buf);
  return out;
}

// Returns 1 with the RGB pixels and size, 0 when the data does not decode.
int jpeg_decode(const std::vector<unsigned char>& data, std::vector<unsigned char>* rgb, int* w, int* h) {
  jpeg_decompress_struct d;
  JpegError err;
  d.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_error_exit_jump;
  err.mgr.emit_message = jpeg_quiet;
  // Armed before the first decoder call that can fail, so an error in any later step lands here.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&d);
    return 0;
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, data.data(), data.size());
  jpeg_read_header(&d, TRUE);
  // The output colour space can be chosen only after the header is read and before decompression
  // starts; the start call then fills in the output size used below.
  d.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d);
  *w = d.output_width;
  *h = d.output_height;
  rgb->assign(static_cast<size_t>(*w) * *h * 3, 0);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = &(*rgb)[d.output_scanline * *w * 3];
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return 1;
}

TEST(DepsJpeg, DecodesWhatItEncodes) {
  // Flat colour blocks on the 8-pixel grid: lossy coding keeps them within a few levels.
  const int w = 32, h = 16;
  const unsigned char colours[2][3] = {{200, 30, 40}, {20, 180, 220}};
  std::vector<unsigned char> rgb(w * h * 3);
  // x / 16 picks the colour: columns 0 to 15 take the first, 16 to 31 the second, so the edge
  // falls between two 8-pixel blocks.
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) memcpy(&rgb[(y * w + x) * 3], colours[x / 16], 3);

  std::vector<unsigned char> data = jpeg_encode(rgb, w, h);
  ASSERT_GT(data.size(), 2u);
  // FF D8 is the marker that starts a JPEG stream.
  EXPECT_EQ(data[0], 0xFF);
  EXPECT_EQ(data[1], 0xD8);

  std::vector<unsigned char> back;
  int bw = 0, bh = 0;
  ASSERT_EQ(jpeg_decode(data, &back, &bw, &bh), 1);
  ASSERT_EQ(bw, w);
  ASSERT_EQ(bh, h);
  int worst = 0;
  for (size_t i = 0; i < rgb.size(); i++) worst = std::max(worst, std::abs(back[i] - rgb[i]));
  EXPECT_LE(worst, 8);
}

TEST(DepsJpeg, GarbageIsAnErrorNotAnExit) {
  std::vector<unsigned char> back;
  int w = 0, h = 0;
  std::vector<unsigned char> garbage(100, 0x42);
  // Neither input has a start marker. The replaced error_exit turns both failures into a return of
  // 0; with the default one the test program would end here.
  EXPECT_EQ(jpeg_decode(garbage, &back, &w, &h), 0);
  std::vector<unsigned char> empty;
  EXPECT_EQ(jpeg_decode(empty, &back, &w, &h), 0);
}

// ---- giflib ----

struct GifBuffer {
  std::vector<unsigned char> bytes;
  size_t pos = 0;
};

int gif_write(GifFileType* gif, const GifByteType* data, int len) {
  auto* b = static_cast<GifBuffer*>(gif->UserData);
  // Appends the whole piece and reports it all as taken; giflib treats a smaller count as a write
  // error.
  b->bytes.insert(b->bytes.end(), data, data + len);
  return len;
}

int gif_read(GifFileType* gif, GifByteType* data, int len) {
  auto* b = static_cast<GifBuffer*>(gif->UserData);
  // Near the end fewer bytes than asked are given, and 0 once all are read, which giflib takes as
  // a read failure. pos never passes the size, so the subtraction cannot wrap.
  size_t n = std::min(static_cast<size_t>(len), b->bytes.size() - b->pos);
  memcpy(data, b->bytes.data() + b->pos, n);
  b->pos += n;
  return static_cast<int>(n);
}

const int kGifW = 7, kGifH = 3;

std::vector<GifPixelType> gif_pixels() {
  std::vector<GifPixelType> px(kGifW * kGifH);
  // Each value is 0 to 3, an index into the four colours. The row term shifts the pattern: row 0
  // starts with 0, 3, 2 and row 1 with 2, 1, 0.
  for (int i = 0; i < kGifW * kGifH; i++) px[i] = static_cast<GifPixelType>((i * 3 + i / kGifW) % 4);
  return px;
}

// A 4-colour image written through giflib's callback interface; empty on failure.
std::vector<unsigned char> gif_encode(const std::vector<GifPixelType>& px) {
  GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {10, 20, 250}};
  GifBuffer out;
  int error = 0;
  GifFileType* enc = EGifOpen(&out, gif_write, &error);
  if (!enc) return {};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  bool ok = EGifPutScreenDesc(enc, kGifW, kGifH, 2, 0, map) == GIF_OK &&
            EGifPutImageDesc(enc, 0, 0, kGifW, kGifH, false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < kGifH; y++)
    ok = EGifPutLine(enc, const_cast<GifPixelType*>(&px[y * kGifW]), kGifW) == GIF_OK;
  // The close call stands first so that it runs even after a failed step, because it also frees
  // the encoder and writes the trailer.
  ok = EGifCloseFile(enc, &error) == GIF_OK && ok;
  GifFreeMapObject(map);
  return ok ? out.bytes : std::vector<unsigned char>();
}

TEST(DepsGif, OpensAGifItWrote) {
  std::vector<GifPixelType> px = gif_pixels();
  GifBuffer in;
  in.bytes = gif_encode(px);
  ASSERT_GT(in.bytes.size(), 6u);
  ASSERT_EQ(memcmp(in.bytes.data(), "GIF8", 4), 0);

  int error = 0;
  GifFileType* dec = DGifOpen(&in, gif_read, &error);
  ASSERT_NE(dec, nullptr) << GifErrorString(error);
  // DGifOpen has read only the header and screen data; the images and ImageCount are filled in
  // here.
  ASSERT_EQ(DGifSlurp(dec), GIF_OK) << GifErrorString(dec->Error);
  EXPECT_EQ(dec->SWidth, kGifW);
  EXPECT_EQ(dec->SHeight, kGifH);
  ASSERT_EQ(dec->ImageCount, 1);
  ASSERT_NE(dec->SColorMap, nullptr);
  ASSERT_EQ(dec->SColorMap->ColorCount, 4);
  EXPECT_EQ(dec->SColorMap->Colors[3].Blue, 250);
  const SavedImage& img = dec->SavedImages[0];
  ASSERT_EQ(img.ImageDesc.Width, kGifW);
  // RasterBits holds one palette index per byte, so the 21 pixels compare directly with what was
  // written.
  EXPECT_EQ(std::vector<GifPixelType>(img.RasterBits, img.RasterBits + kGifW * kGifH), px);
  EXPECT_EQ(DGifCloseFile(dec, &error), GIF_OK);
}

TEST(DepsGif, BrokenDataIsRefused) {
  int error = 0;
  GifBuffer not_gif;
  const char text[] = "PNG-not-a-gif-at-all";
  // The - 1 leaves out the zero byte that ends the literal.
  not_gif.bytes.assign(text, text + sizeof text - 1);
  EXPECT_EQ(DGifOpen(&not_gif, gif_read, &error), nullptr);
  EXPECT_EQ(error, D_GIF_ERR_NOT_GIF_FILE);

  // Cut inside the image data: the header opens, reading the image fails.
  GifBuffer cut;
  cut.bytes = gif_encode(gif_pixels());
  ASSERT_FALSE(cut.bytes.empty());
  // Six bytes take away the trailer, the zero that ends the image blocks and the last of the
  // compressed pixels.
  cut.bytes.resize(cut.bytes.size() - 6);
  GifFileType* dec = DGifOpen(&cut, gif_read, &error);
  ASSERT_NE(dec, nullptr);
  EXPECT_EQ(DGifSlurp(dec), GIF_ERROR);
  // A failed read leaves the decoder open, so it still has to be closed.
  DGifCloseFile(dec, &error);
}

}  // namespace
