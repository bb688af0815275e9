// The three large pictures: a lake landscape under a light-blue sky. Only their
// top three rows ever show in the window, as a soft blue band along its bottom.
//
// image4 and image5 must be near copies of image1 with the very same length and
// headers. They are made from image1's quantised coefficients: mirroring an
// 8x8 block (negating the coefficients of odd horizontal or vertical
// frequency) keeps every coefficient's magnitude, hence every Huffman code and
// the bit length, while it changes the picture. Only 0xFF byte stuffing can
// still move the length; blocks are then left unmirrored one by one until the
// lengths agree.

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "paint.hpp"
#include "pictures.hpp"

namespace velmora::picmaker {
namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr std::size_t kFileBytes = 750838;
constexpr int kQuality = 97;
constexpr float kGrain = 9;

// ---------------------------------------------------------------- the scene

constexpr float kHorizon = 430;

// Per-pixel grain in [-0.5, 0.5): fine texture for foliage, rock and water.
float grain(float x, float y, std::uint32_t seed) {
    return hash01(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), seed) - 0.5f;
}

// The top band: a soft blue that brightens towards the right with a slow wave.
Rgb band(float x) {
    const float t = smoothstep(-60, 700, x);
    const float wave = 0.5f + 0.5f * std::sin(x * 0.0154f + 0.8f);
    return mix(mix(rgb(104, 128, 230), rgb(150, 166, 246), t), rgb(170, 182, 252), 0.35f * wave);
}

float far_ridge(float x) {
    const float n = fbm(x / 260, 0.5f, 6, 21);
    return 250 + 150 * (1 - n) + 20 * std::sin(x / 90);
}

float near_ridge(float x) { return 330 + 110 * fbm(x / 170 + 3, 1.5f, 6, 31); }

float shore(float x) { return 590 + 40 * fbm(x / 230, 2.5f, 4, 41); }

Rgb sky(float x, float y) {
    const float t = std::pow(clamp01(y / kHorizon), 0.8f);
    Rgb c = mix(band(x), rgb(222, 230, 255), t);
    // Sun with a wide glow.
    const float d = std::hypot(x - 780, y - 180);
    c = mix(c, rgb(255, 244, 214), 0.55f * std::exp(-d / 130));
    if (d < 44) {
        c = mix(c, rgb(255, 250, 232), smoothstep(44, 41, d));
    }
    // Clouds, kept clear of the top band.
    const float n = fbm(x / 210, y / 62, 6, 7);
    const float cloud =
        smoothstep(0.52f, 0.74f, n) * smoothstep(40, 110, y) * smoothstep(400, 300, y);
    const float shade = 0.86f + 0.14f * fbm(x / 30, y / 18, 3, 8);
    return mix(c, scale(rgb(252, 252, 255), shade), cloud);
}

// Everything above the lake, at any point (also used for its reflection).
Rgb land(float x, float y) {
    const float near = near_ridge(x);
    if (y >= near) {
        const float trees = fbm(x / 4, y / 3, 3, 33);
        const float leaves = grain(x, y, 35);
        const float patches = fbm(x / 60, y / 40, 4, 34);
        Rgb c = mix(rgb(56, 104, 92), rgb(92, 130, 96), patches);
        c = add(c, (trees - 0.5f) * 70 + leaves * 40);
        return mix(c, rgb(150, 170, 220), 0.35f * smoothstep(near + 40, near, y));
    }
    const float far = far_ridge(x);
    if (y >= far) {
        const float rock = fbm(x / 7, y / 7, 4, 23);
        Rgb c = mix(rgb(122, 136, 196), rgb(150, 160, 212), fbm(x / 50, y / 30, 3, 24));
        // Snow on the high tops.
        if (y < 290 + 30 * fbm(x / 20, 0.5f, 3, 25)) {
            c = mix(c, rgb(240, 244, 255), 0.8f);
        }
        return add(c, (rock - 0.5f) * 50 + grain(x, y, 26) * 24);
    }
    return sky(x, y);
}

Rgb lake(float x, float y) {
    const float depth = y - kHorizon;
    const float ripple =
        5 * std::sin(depth * 0.9f + 6 * fbm(x / 80, depth / 12, 3, 51)) * (0.3f + depth / 150);
    const float mirrored = kHorizon - depth * 0.9f;
    Rgb c = land(x + ripple, mirrored);
    c = mix(scale(c, 0.82f), rgb(60, 96, 176), 0.3f + 0.2f * smoothstep(0, 180, depth));
    const float glint = fbm(x / 30, y / 2.5f, 4, 52);
    return add(c, (glint - 0.5f) * 56 + grain(x, y, 53) * 30);
}

Rgb meadow(float x, float y, float edge) {
    const float depth = y - edge;
    const float s = 1 + depth / 60;  // nearer grass is drawn larger
    Rgb c = mix(rgb(92, 158, 72), rgb(60, 120, 52), fbm(x / 90, y / 40, 4, 61));
    const float blades = value_noise(x / (1.3f * s), y / (7 * s), 62) - 0.5f;
    c = add(c, blades * 80 + grain(x, y, 63) * 60);
    c = mix(c, rgb(150, 170, 210), 0.3f * smoothstep(edge + 25, edge, y));
    // Flowers, one chance per cell.
    const float cell = 10 * s;
    const auto cx = static_cast<std::int32_t>(std::floor(x / cell));
    const auto cy = static_cast<std::int32_t>(std::floor(y / cell));
    if (hash01(cx, cy, 64) < 0.45f) {
        const float fx = (static_cast<float>(cx) + 0.2f + 0.6f * hash01(cx, cy, 65)) * cell;
        const float fy = (static_cast<float>(cy) + 0.2f + 0.6f * hash01(cx, cy, 66)) * cell;
        static constexpr Rgb petals[] = {rgb(255, 255, 255), rgb(255, 226, 96), rgb(250, 160, 200),
                                         rgb(170, 180, 255)};
        const Rgb petal = petals[hash(cx, cy, 67) % 4];
        const float r = std::hypot(x - fx, y - fy);
        const float size = 1.8f * s;
        c = mix(c, r < size * 0.4f ? rgb(250, 200, 40) : petal, smoothstep(size, size - 1, r));
    }
    return c;
}

Rgb scene(int px, int py) {
    const float x = static_cast<float>(px) + 0.5f;
    const float y = static_cast<float>(py) + 0.5f;
    const float edge = shore(x);
    if (y >= edge) {
        return meadow(x, y, edge);
    }
    if (y >= kHorizon) {
        return lake(x, y);
    }
    return land(x, y);
}

std::vector<JSAMPLE> render() {
    std::vector<JSAMPLE> rgb8;
    rgb8.reserve(std::size_t{kWidth} * kHeight * 3);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            Rgb c = scene(x, y);
            if (y >= 8) {
                // A light photographic grain, kept off the top band's blocks.
                const float fx = static_cast<float>(x);
                const float fy = static_cast<float>(y);
                c = {c.r + grain(fx, fy, 71) * kGrain, c.g + grain(fx, fy, 72) * kGrain,
                     c.b + grain(fx, fy, 73) * kGrain};
            }
            rgb8.push_back(to_byte(c.r));
            rgb8.push_back(to_byte(c.g));
            rgb8.push_back(to_byte(c.b));
        }
    }
    return rgb8;
}

// ---------------------------------------------------------------- libjpeg

[[noreturn]] void raise(j_common_ptr info) {
    char message[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, message);
    throw std::runtime_error(std::string("libjpeg: ") + message);
}

// A compressor writing into memory; the buffer belongs to us afterwards.
struct Compressor {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;

    Compressor() {
        info.err = jpeg_std_error(&errors);
        errors.error_exit = raise;
        jpeg_create_compress(&info);
        jpeg_mem_dest(&info, &buffer, &size);
    }
    ~Compressor() {
        jpeg_destroy_compress(&info);
        std::free(buffer);
    }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    Bytes bytes() const { return Bytes(buffer, buffer + size); }
};

Bytes compress(const std::vector<JSAMPLE>& rgb8) {
    Compressor c;
    c.info.image_width = kWidth;
    c.info.image_height = kHeight;
    c.info.input_components = 3;
    c.info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c.info);
    jpeg_set_quality(&c.info, kQuality, TRUE);
    for (int i = 0; i < c.info.num_components; ++i) {
        c.info.comp_info[i].h_samp_factor = 1;
        c.info.comp_info[i].v_samp_factor = 1;
    }
    c.info.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&c.info, TRUE);
    while (c.info.next_scanline < c.info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&rgb8[std::size_t{c.info.next_scanline} * kWidth * 3]);
        jpeg_write_scanlines(&c.info, &row, 1);
    }
    jpeg_finish_compress(&c.info);
    return c.bytes();
}

// The quantised coefficients of one JPEG, editable in place.
class Coefficients {
public:
    explicit Coefficients(Bytes file) : file_(std::move(file)) {
        info_.err = jpeg_std_error(&errors_);
        errors_.error_exit = raise;
        jpeg_create_decompress(&info_);
        jpeg_mem_src(&info_, file_.data(), file_.size());
        jpeg_read_header(&info_, TRUE);
        arrays_ = jpeg_read_coefficients(&info_);
    }
    ~Coefficients() { jpeg_destroy_decompress(&info_); }
    Coefficients(const Coefficients&) = delete;
    Coefficients& operator=(const Coefficients&) = delete;

    // Mirrors one block of every component; doing it twice restores it.
    void mirror(JDIMENSION block_row, JDIMENSION block_col, bool vertical) {
        for (int ci = 0; ci < info_.num_components; ++ci) {
            JBLOCKARRAY rows = (*info_.mem->access_virt_barray)(
                reinterpret_cast<j_common_ptr>(&info_), arrays_[ci], block_row, 1, TRUE);
            JCOEF* block = rows[0][block_col];
            for (int v = 0; v < DCTSIZE; ++v) {
                for (int u = 0; u < DCTSIZE; ++u) {
                    if ((vertical ? v : u) % 2 == 1) {
                        block[v * DCTSIZE + u] = static_cast<JCOEF>(-block[v * DCTSIZE + u]);
                    }
                }
            }
        }
    }

    // The file from these coefficients: JFIF 1.02, the standard Huffman tables
    // (never per-image ones, so every file carries the same tables) and the
    // given comment segments ahead of the frame.
    Bytes write(const std::vector<Bytes>& comments) {
        Compressor c;
        jpeg_copy_critical_parameters(&info_, &c.info);
        c.info.optimize_coding = FALSE;
        c.info.write_JFIF_header = TRUE;
        c.info.JFIF_major_version = 1;
        c.info.JFIF_minor_version = 2;
        c.info.density_unit = 0;
        c.info.X_density = 1;
        c.info.Y_density = 1;
        jpeg_write_coefficients(&c.info, arrays_);
        for (const Bytes& comment : comments) {
            jpeg_write_marker(&c.info, JPEG_COM, comment.data(),
                              static_cast<unsigned>(comment.size()));
        }
        jpeg_finish_compress(&c.info);
        return c.bytes();
    }

private:
    Bytes file_;
    jpeg_decompress_struct info_{};
    jpeg_error_mgr errors_{};
    jvirt_barray_ptr* arrays_ = nullptr;
};

// Comment segments that add exactly `bytes` to the file (marker and length
// field take 4 bytes of each).
std::vector<Bytes> padding(std::size_t bytes) {
    constexpr std::size_t kMaxSegment = 4 + 65533;
    static constexpr std::string_view text = "Velmora";
    std::vector<Bytes> out;
    while (bytes > 0) {
        std::size_t segment = std::min(bytes, kMaxSegment);
        if (bytes - segment > 0 && bytes - segment < 4) {
            segment -= 4;  // leave room for a whole last segment
        }
        // A name, then spaces.
        Bytes data(segment - 4, ' ');
        std::copy_n(text.begin(), std::min(data.size(), text.size()), data.begin());
        out.push_back(std::move(data));
        bytes -= segment;
    }
    return out;
}

struct Region {
    JDIMENSION first_row;  // in blocks; row 0 holds the visible top rows
    JDIMENSION end_row;
    bool vertical;
};

// Mirrors every block of the region, writes the file, then leaves blocks
// unmirrored (last first) while that brings the length nearer the target.
// Restores the coefficients before returning.
Bytes near_copy(Coefficients& coefficients, const std::vector<Bytes>& comments, Region region,
                const char* name) {
    constexpr JDIMENSION kCols = kWidth / DCTSIZE;
    std::vector<JDIMENSION> mirrored;  // block numbers, row * kCols + col
    for (JDIMENSION row = region.first_row; row < region.end_row; ++row) {
        for (JDIMENSION col = 0; col < kCols; ++col) {
            coefficients.mirror(row, col, region.vertical);
            mirrored.push_back(row * kCols + col);
        }
    }
    const auto distance = [](const Bytes& file) {
        return std::abs(static_cast<long>(file.size()) - static_cast<long>(kFileBytes));
    };
    Bytes file = coefficients.write(comments);
    std::size_t undone = 0;
    for (std::size_t i = mirrored.size(); i-- > 0 && distance(file) != 0;) {
        const JDIMENSION block = mirrored[i];
        coefficients.mirror(block / kCols, block % kCols, region.vertical);
        Bytes trial = coefficients.write(comments);
        if (distance(trial) < distance(file)) {
            file = std::move(trial);
            mirrored[i] = ~JDIMENSION{0};
            ++undone;
        } else {
            coefficients.mirror(block / kCols, block % kCols, region.vertical);
        }
    }
    std::printf("%s: %zu blocks mirrored, %zu left as they were to match the length\n", name,
                mirrored.size() - undone, undone);
    for (const JDIMENSION block : mirrored) {
        if (block != ~JDIMENSION{0}) {
            coefficients.mirror(block / kCols, block % kCols, region.vertical);
        }
    }
    if (file.size() != kFileBytes) {
        throw std::runtime_error(std::string(name) + ": cannot match the length of image1 (" +
                                 std::to_string(file.size()) + " bytes)");
    }
    return file;
}

}  // namespace

Photos make_photos() {
    Coefficients coefficients(compress(render()));
    const std::size_t natural = coefficients.write({}).size();
    if (natural > kFileBytes || (natural != kFileBytes && kFileBytes - natural < 4)) {
        throw std::runtime_error("the JPEG content encodes to " + std::to_string(natural) +
                                 " bytes, which cannot be padded to " + std::to_string(kFileBytes) +
                                 "; use less detail");
    }
    const std::vector<Bytes> comments = padding(kFileBytes - natural);
    std::printf("image1: %zu bytes of picture, %zu of padding\n", natural, kFileBytes - natural);

    Photos photos;
    photos.image1 = coefficients.write(comments);
    if (photos.image1.size() != kFileBytes) {
        throw std::logic_error("image1 padding missed its size");
    }
    // Block rows 80..95 are meadow, far below the top rows; mirrored grass
    // still looks like grass, so the copies differ without seams.
    photos.image4 = near_copy(coefficients, comments, {80, 96, false}, "image4");
    photos.image5 = near_copy(coefficients, comments, {80, 96, true}, "image5");
    return photos;
}

}  // namespace velmora::picmaker
