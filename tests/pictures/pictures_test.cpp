// The committed pictures, checked by parsing them by hand (ICO, JPEG markers)
// and by decoding them with the libraries (giflib, libjpeg-turbo).
#include <cstddef>
#include <cstdio>

#include <gif_lib.h>
#include <jpeglib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Folder of the committed pictures, fixed by the build through a macro; every file name below is
// read relative to it.
const std::filesystem::path kResources = VELMORA_RESOURCES_DIR;
// The three photos share one byte count, which lets the near-copy test compare them byte for byte
// once their sizes are asserted equal.
constexpr std::size_t kPhotoBytes = 750838;
constexpr int kPhotoWidth = 1024;
constexpr int kPhotoHeight = 768;
// The first name is the reference that the other photos are compared against.
const char* const kPhotos[] = {"image1.jpg", "image4.jpg", "image5.jpg"};

// Reads a whole resource into memory. A file that cannot be opened throws with its full path, so a
// missing picture fails loudly instead of giving empty bytes.
Bytes read_file(const std::string& name) {
    std::ifstream in(kResources / name, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open " + (kResources / name).string());
    }
    // Stream-buffer iterators copy every byte as stored, with none of the whitespace skipping of
    // formatted input.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Little-endian unsigned value of `width` bytes (1 to 4) starting at `at`, built from the last
// byte down so that each earlier byte ends up lower. Example: bytes 68 05 00 00 give 0, 0, 0x05,
// then 0x0568 = 1384. at() throws on a short file rather than reading past its end.
std::uint32_t le(const Bytes& b, std::size_t at, int width) {
    std::uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) {
        v = (v << 8) | b.at(at + static_cast<std::size_t>(i));
    }
    return v;
}

// Big-endian 16-bit value, the byte order of JPEG lengths and sizes; e.g. 03 00 gives 768.
unsigned be16(const Bytes& b, std::size_t at) { return (unsigned{b.at(at)} << 8) | b.at(at + 1); }

TEST(Pictures, FilesHaveTheirSizes) {
    // Exact byte counts of the committed files; a file replaced by one of another size fails here,
    // with its name.
    const std::map<std::string, std::size_t> sizes = {
        {"velmora.ico", 1406},       {"picture2.gif", 6881},      {"image1.jpg", kPhotoBytes},
        {"image4.jpg", kPhotoBytes}, {"image5.jpg", kPhotoBytes},
    };
    for (const auto& [name, size] : sizes) {
        EXPECT_EQ(read_file(name).size(), size) << name;
    }
}

// ---------------------------------------------------------------- icon

TEST(Icon, DirectoryAndBitmapHeader) {
    // The ICO is read as raw bytes and checked field by field at fixed offsets, without any image
    // library.
    const Bytes ico = read_file("velmora.ico");
    // One little-endian field to check: its name for the message, its byte offset, its width in
    // bytes and the value it must hold.
    struct Field {
        const char* what;
        std::size_t offset;
        int width;
        std::uint32_t expected;
    };
    // Bytes 0..5 are the icon directory, 6..21 its single entry, and the bitmap header begins at
    // byte 22, the entry's image offset. The bitmap height counts colour rows and mask rows
    // together, hence 32 for a 16-pixel icon.
    const Field fields[] = {
        {"reserved", 0, 2, 0},
        {"type icon", 2, 2, 1},
        {"image count", 4, 2, 1},
        {"entry width", 6, 1, 16},
        {"entry height", 7, 1, 16},
        {"entry colour count", 8, 1, 0},
        {"entry reserved", 9, 1, 0},
        {"entry planes", 10, 2, 0},
        {"entry bit count", 12, 2, 0},
        {"entry image size", 14, 4, 1384},
        {"entry image offset", 18, 4, 22},
        {"header size", 22, 4, 40},
        {"bitmap width", 26, 4, 16},
        {"bitmap height (XOR + AND)", 30, 4, 32},
        {"bitmap planes", 34, 2, 1},
        {"bits per pixel", 36, 2, 8},
        {"compression", 38, 4, 0},
    };
    for (const Field& f : fields) {
        EXPECT_EQ(le(ico, f.offset, f.width), f.expected) << f.what << " at byte " << f.offset;
    }
    // The palette length field sits 32 bytes into the 40-byte header, at 22 + 32; at 8 bits per
    // pixel both 0 and 256 mean a full palette. The size check after it adds 40 + 1024 + 256 + 64
    // = 1384.
    const std::uint32_t colours_used = le(ico, 54, 4);
    EXPECT_TRUE(colours_used == 0 || colours_used == 256) << colours_used;
    // Header, 256-entry palette, 16x16 bytes, 16 rows of 32-bit-padded mask.
    EXPECT_EQ(40u + 256 * 4 + 16 * 16 + 16 * 4, le(ico, 14, 4));
}

TEST(Icon, MaskAgreesWithPixels) {
    const Bytes ico = read_file("velmora.ico");
    // Pixel bytes follow the directory, header and palette: 22 + 40 + 1024 = 1086. A 16-byte row
    // at 8 bits per pixel is already a multiple of 4, so it needs no padding.
    constexpr std::size_t kPixels = 22 + 40 + 256 * 4;
    // The mask follows the 256 pixel bytes at 1342; its 16 rows of 4 bytes end at 1406, the file
    // size checked earlier.
    constexpr std::size_t kMask = kPixels + 16 * 16;
    int transparent = 0;
    for (std::size_t y = 0; y < 16; ++y) {
        for (std::size_t x = 0; x < 16; ++x) {
            // Mask bits run most significant first within a byte; e.g. x = 10 reads byte 1 of the
            // row and shifts by 7 - 2 = 5.
            const bool masked =
                (static_cast<unsigned>(ico.at(kMask + y * 4 + x / 8)) >> (7 - x % 8)) & 1u;
            // Both bitmaps are indexed by the same stored row, so their row order does not matter
            // for the comparison.
            const std::uint8_t index = ico.at(kPixels + y * 16 + x);
            // Masked pixels must draw nothing (black in the XOR bitmap).
            EXPECT_EQ(masked, index == 0) << "pixel " << x << "," << y << " index " << int{index};
            transparent += masked ? 1 : 0;
        }
        // A mask row uses only bytes 0 and 1; bytes 2 and 3 pad it to 32 bits and must stay zero.
        EXPECT_EQ(ico.at(kMask + y * 4 + 2), 0) << "mask row padding, row " << y;
        EXPECT_EQ(ico.at(kMask + y * 4 + 3), 0) << "mask row padding, row " << y;
    }
    // Some but not all of the 256 pixels must be transparent; an all-clear or all-drawn icon would
    // pass the per-pixel check yet fail here.
    EXPECT_GT(transparent, 0);
    EXPECT_LT(transparent, 256);
}

// ---------------------------------------------------------------- GIF

TEST(Gif, ScreenFramesAndLoop) {
    // The signature is checked on the raw bytes because the graphic control and application
    // extensions read below belong to the 89a version.
    const Bytes raw = read_file("picture2.gif");
    EXPECT_EQ(std::string(raw.begin(), raw.begin() + 6), "GIF89a");

    int error = 0;
    // On failure giflib returns null and leaves its error code in `error`, which the message turns
    // into text.
    GifFileType* gif = DGifOpenFileName((kResources / "picture2.gif").c_str(), &error);
    ASSERT_NE(gif, nullptr) << GifErrorString(error);
    // DGifSlurp reads every frame with its extension blocks into SavedImages; when it fails, the
    // code is in gif->Error.
    ASSERT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);

    EXPECT_EQ(gif->SWidth, 80);
    EXPECT_EQ(gif->SHeight, 127);
    ASSERT_NE(gif->SColorMap, nullptr);
    EXPECT_EQ(gif->SColorMap->ColorCount, 256);
    EXPECT_EQ(gif->SBackGroundColor, 255);
    // Background index 255 is also the transparent index checked for each frame below.
    ASSERT_EQ(gif->ImageCount, 2);

    struct Frame {
        int left, top, width, height;
    };
    // The first frame fills the screen; the second is a 45 x 31 patch drawn at row 47.
    const Frame frames[] = {{0, 0, 80, 127}, {0, 47, 45, 31}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        const SavedImage& image = gif->SavedImages[i];
        EXPECT_EQ(image.ImageDesc.Left, frames[i].left);
        EXPECT_EQ(image.ImageDesc.Top, frames[i].top);
        EXPECT_EQ(image.ImageDesc.Width, frames[i].width);
        EXPECT_EQ(image.ImageDesc.Height, frames[i].height);
        // A null local colour map means the frame uses the global table.
        EXPECT_EQ(image.ImageDesc.ColorMap, nullptr);
        EXPECT_FALSE(image.ImageDesc.Interlace);
        GraphicsControlBlock control{};
        // Reads frame i's graphic control extension. Delay is in hundredths of a second, so 10 is
        // a tenth; "do not dispose" leaves each frame in place, so the patch draws over the first
        // frame.
        ASSERT_EQ(DGifSavedExtensionToGCB(gif, i, &control), GIF_OK);
        EXPECT_EQ(control.DelayTime, 10);
        EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT);
        EXPECT_EQ(control.TransparentColor, 255);
    }
    // The first frame covers the whole screen without holes.
    const SavedImage& first = gif->SavedImages[0];
    // The first frame is full-screen, so its raster is 80 * 127 = 10160 bytes, and none of them
    // may be the transparent index 255.
    EXPECT_EQ(std::count(first.RasterBits, first.RasterBits + 80 * 127, GifByteType{255}), 0);

    // The loop extension comes before the first image: "NETSCAPE2.0", then
    // sub-block 1 with loop count 0.
    bool looped = false;
    // Each block is paired with the one after it, hence i + 1 < count. The data sub-block holds
    // the loop count little-endian in bytes 1 and 2, and 0 means loop forever.
    for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i) {
        const ExtensionBlock& app = first.ExtensionBlocks[i];
        const ExtensionBlock& data = first.ExtensionBlocks[i + 1];
        if (app.Function == APPLICATION_EXT_FUNC_CODE && app.ByteCount == 11 &&
            std::string(app.Bytes, app.Bytes + 11) == "NETSCAPE2.0") {
            ASSERT_EQ(data.Function, CONTINUE_EXT_FUNC_CODE);
            ASSERT_EQ(data.ByteCount, 3);
            EXPECT_EQ(data.Bytes[0], 1);
            EXPECT_EQ(data.Bytes[1] | (data.Bytes[2] << 8), 0);
            looped = true;
        }
    }
    EXPECT_TRUE(looped);
    // Frees the decoded frames and closes the file.
    DGifCloseFile(gif, &error);
}

// ---------------------------------------------------------------- JPEG

// What a walk over the markers finds.
struct Markers {
    // Stays 0 when no scan is met; no real scan can start at 0, because the start marker holds
    // byte 0.
    std::size_t data_start = 0;  // first byte of the entropy-coded data
    // Count of baseline frame headers (marker C0).
    int sof0 = 0;
    // Frame markers C1..CF other than C4, C8 and CC, which are not frame headers.
    int other_frames = 0;  // progressive, lossless, arithmetic...
    int scans = 0;
    int jfif_major = -1;
    int jfif_minor = -1;
    // Taken from the last baseline frame header and the last scan header met.
    unsigned precision = 0, height = 0, width = 0, components = 0, scan_components = 0;
    // One byte per component as stored: high nibble the horizontal factor, low nibble the vertical
    // one, so 0x11 is 1 x 1.
    std::vector<std::uint8_t> sampling;
    // True only when the end marker is exactly the file's last two bytes.
    bool ends_with_eoi = false;
};

// Walks segments from the start marker. Each two-byte length counts itself but not the marker, so
// the next marker is at pos + 2 + length. Entropy-coded data has no length and is skipped byte by
// byte. Throws when a segment boundary holds no 0xFF.
Markers walk(const Bytes& b) {
    Markers m;
    // At least the start marker and room for one more marker.
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) {
        throw std::runtime_error("no SOI at byte 0");
    }
    std::size_t pos = 2;
    // Running off the end without an end marker leaves ends_with_eoi false rather than failing.
    while (pos + 1 < b.size()) {
        if (b[pos] != 0xFF) {
            throw std::runtime_error("expected a marker at byte " + std::to_string(pos));
        }
        const std::uint8_t marker = b[pos + 1];
        if (marker == 0xD9) {
            m.ends_with_eoi = pos + 2 == b.size();
            break;
        }
        // be16 checks bounds, so a length read past the end throws.
        const unsigned length = be16(b, pos + 2);
        const std::size_t seg = pos + 4;
        // Comparing 5 bytes includes the zero after "JFIF"; the major and minor version bytes
        // follow it.
        if (marker == 0xE0 && length >= 14 && std::memcmp(&b.at(seg), "JFIF", 5) == 0) {
            m.jfif_major = b[seg + 5];
            m.jfif_minor = b[seg + 6];
        } else if (marker == 0xC0) {
            ++m.sof0;
            m.precision = b.at(seg);
            m.height = be16(b, seg + 1);
            m.width = be16(b, seg + 3);
            m.components = b.at(seg + 5);
            for (std::size_t i = 0; i < m.components; ++i) {
                m.sampling.push_back(b.at(seg + 6 + i * 3 + 1));
            }
        } else if (marker >= 0xC1 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                   marker != 0xCC) {
            ++m.other_frames;
        } else if (marker == 0xDA) {
            ++m.scans;
            m.scan_components = b.at(seg);
            if (m.data_start == 0) {
                m.data_start = pos + 2 + length;
            }
            // Skip the entropy-coded data: stuffed 0xFF00 and restarts stay inside.
            std::size_t p = pos + 2 + length;
            // Stops at the first 0xFF followed by a byte other than 0x00 and the restart markers
            // D0..D7; e.g. FF 00 and FF D3 are passed over, and FF D9 stops the skip.
            while (p + 1 < b.size() &&
                   !(b[p] == 0xFF && b[p + 1] != 0 && (b[p + 1] < 0xD0 || b[p + 1] > 0xD7))) {
                ++p;
            }
            // pos already points at the next marker, so the length step at the loop's end must not
            // run.
            pos = p;
            continue;
        }
        // Every other segment, tables and other application segments included, is skipped by its
        // length.
        pos += 2 + length;
    }
    return m;
}

TEST(Photos, MarkersOfABaselineJfifFile) {
    // Each photo must be JFIF 1.02 with one 8-bit baseline frame of 1024 x 768, three components
    // without subsampling, one scan holding all three, and the end marker as its last bytes.
    for (const char* name : kPhotos) {
        SCOPED_TRACE(name);
        const Markers m = walk(read_file(name));
        EXPECT_EQ(m.jfif_major, 1);
        EXPECT_EQ(m.jfif_minor, 2);
        EXPECT_EQ(m.sof0, 1);
        EXPECT_EQ(m.other_frames, 0);
        EXPECT_EQ(m.scans, 1);
        EXPECT_EQ(m.precision, 8u);
        EXPECT_EQ(m.width, unsigned{kPhotoWidth});
        EXPECT_EQ(m.height, unsigned{kPhotoHeight});
        EXPECT_EQ(m.components, 3u);
        EXPECT_EQ(m.scan_components, 3u);
        EXPECT_EQ(m.sampling, (std::vector<std::uint8_t>{0x11, 0x11, 0x11}));
        EXPECT_TRUE(m.ends_with_eoi);
    }
}

TEST(Photos, NearCopiesShareEverythingUpToTheCompressedData) {
    const Bytes reference = read_file("image1.jpg");
    // The reference's data offset; a copy whose headers differ in length would move it.
    const std::size_t start = walk(reference).data_start;
    ASSERT_GT(start, 0u);
    for (const char* name : {"image4.jpg", "image5.jpg"}) {
        SCOPED_TRACE(name);
        const Bytes copy = read_file(name);
        // Equal sizes first, so that the ranges compared below stay inside both files.
        ASSERT_EQ(copy.size(), reference.size());
        EXPECT_EQ(walk(copy).data_start, start);
        // Every byte before the compressed data must match, tables and headers included; EXPECT_NE
        // then makes sure some later byte differs.
        EXPECT_TRUE(std::equal(reference.begin(), reference.begin() + static_cast<long>(start),
                               copy.begin()));
        EXPECT_NE(copy, reference);
    }
}

// Replaces libjpeg's error exit, which would end the process, with an exception carrying libjpeg's
// formatted message, so a bad file fails only its test.
[[noreturn]] void raise(j_common_ptr info) {
    char message[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, message);
    throw std::runtime_error(message);
}

// What decode reports: coding flags and sampling read from the header, then the pixels.
struct Decoded {
    bool progressive = true;
    bool arithmetic = true;
    bool saw_jfif = false;
    // Horizontal then vertical factor for each component, in component order.
    std::vector<int> sampling;
    std::vector<std::uint8_t> rgb;  // kPhotoWidth * kPhotoHeight * 3
};

// Decodes a named photo to RGB. Any libjpeg error throws through raise, and a picture that is not
// 1024 x 768 with 3 output components throws too.
Decoded decode(const char* name) {
    const Bytes file = read_file(name);
    jpeg_decompress_struct info{};
    // Declared before the Destroy guard, so the error manager is still alive when the guard runs,
    // on return or on throw.
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    errors.error_exit = raise;
    jpeg_create_decompress(&info);
    // Destroys the decompressor on every exit, including exceptions thrown from raise.
    struct Destroy {
        jpeg_decompress_struct* info;
        ~Destroy() { jpeg_destroy_decompress(info); }
    } destroy{&info};
    // The source points into `file`, which lives until decode returns.
    jpeg_mem_src(&info, file.data(), file.size());
    jpeg_read_header(&info, TRUE);

    Decoded d;
    // These are known once the header is read, before decompression starts.
    d.progressive = info.progressive_mode != 0;
    d.arithmetic = info.arith_code != 0;
    d.saw_jfif = info.saw_JFIF_marker != 0;
    // Two entries per component, so three 1 x 1 components give {1, 1, 1, 1, 1, 1}.
    for (int i = 0; i < info.num_components; ++i) {
        d.sampling.push_back(info.comp_info[i].h_samp_factor);
        d.sampling.push_back(info.comp_info[i].v_samp_factor);
    }
    // Must be set before jpeg_start_decompress, which fixes the output format.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    // Checked before any row is written, so every row fits the buffer sized below.
    if (info.output_width != kPhotoWidth || info.output_height != kPhotoHeight ||
        info.output_components != 3) {
        throw std::runtime_error(std::string(name) + ": not a 1024x768 colour picture");
    }
    d.rgb.resize(std::size_t{kPhotoWidth} * kPhotoHeight * 3);
    while (info.output_scanline < info.output_height) {
        // Each row goes to its own place: scanline 2 starts at 2 * 1024 * 3 = 6144.
        JSAMPROW row = &d.rgb[std::size_t{info.output_scanline} * kPhotoWidth * 3];
        // One row per call; output_scanline advances by the rows read.
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return d;
}

TEST(Photos, DecodeAlikeInTheVisibleRowsOnly) {
    constexpr std::size_t kRow = std::size_t{kPhotoWidth} * 3;
    std::vector<Decoded> decoded;
    for (const char* name : kPhotos) {
        SCOPED_TRACE(name);
        decoded.push_back(decode(name));
        const Decoded& d = decoded.back();
        EXPECT_FALSE(d.progressive);
        EXPECT_FALSE(d.arithmetic);
        EXPECT_TRUE(d.saw_jfif);
        EXPECT_EQ(d.sampling, (std::vector<int>{1, 1, 1, 1, 1, 1}));
    }
    // Taken after all the push_backs, since a later push_back could reallocate and leave it
    // dangling.
    const Decoded& reference = decoded[0];
    for (std::size_t i = 1; i < decoded.size(); ++i) {
        SCOPED_TRACE(kPhotos[i]);
        const Decoded& d = decoded[i];
        // Rows 0..2 are all the window ever shows of these pictures.
        EXPECT_TRUE(
            std::equal(reference.rgb.begin(), reference.rgb.begin() + 3 * kRow, d.rgb.begin()));
        // Counts differing bytes only from row 3 on; rows 0..2 must match exactly.
        std::size_t differing = 0;
        for (std::size_t k = 3 * kRow; k < d.rgb.size(); ++k) {
            if (reference.rgb[k] != d.rgb[k]) {
                ++differing;
            }
        }
        // Of the 765 * 3072 = 2350080 bytes from row 3 down, more than 10000 must differ.
        EXPECT_GT(differing, 10000u) << "a near copy must still be another picture";
    }
}

}  // namespace
