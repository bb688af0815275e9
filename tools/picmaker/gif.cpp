// The picture box's GIF: a globe above a database, joined by two arrows. The
// second frame moves the dots of the left arrow, so the loop shows data flowing.
#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "paint.hpp"
#include "pictures.hpp"

namespace velmora::picmaker {
namespace {

// Pixels are stored row-major throughout, with pixel (x, y) at y * kWidth + x.
constexpr int kWidth = 80;
constexpr int kHeight = 127;
// make_gif pads the file to exactly this many bytes with a comment extension, and refuses a
// picture that encodes to more.
constexpr std::size_t kFileBytes = 6881;
// This palette index is kept for transparency. quantise hands out at most 255 real colours (0 to
// 254), and the second frame uses 255 for pixels that keep frame 1's colour.
constexpr int kTransparent = 255;

// The second frame's patch.
constexpr int kPatchLeft = 0;
// The patch covers columns 0 to 44 and rows 47 to 77, around the left arrow, whose dots and head
// lie within about x 15 to 27 and y 48 to 76. quantise throws if frame 2 differs anywhere outside
// it.
constexpr int kPatchTop = 47;
constexpr int kPatchWidth = 45;
constexpr int kPatchHeight = 31;

constexpr float kPi = 3.14159265f;

// Coverage of a disc, for the round dots.
float disc(float x, float y, float cx, float cy, float r) {
    // The disc is hard-edged, 1 inside and 0 outside; the dots' soft edges come only from the 4x4
    // sampling in render.
    return std::hypot(x - cx, y - cy) <= r ? 1.0f : 0.0f;
}

// Draws a shaded sphere of radius 21 centred at (40, 24). nx and ny place the sample on the unit
// disc, and rr above 1 means it lies outside.
Rgb globe(float x, float y, Rgb under) {
    constexpr float cx = 40;
    constexpr float cy = 24;
    constexpr float radius = 21;
    const float nx = (x - cx) / radius;
    const float ny = (y - cy) / radius;
    const float rr = nx * nx + ny * ny;
    if (rr > 1) {
        // A faint halo keeps the edge soft against the window blue.
        const float halo = 1 - smoothstep(1.0f, 1.18f, std::sqrt(rr));
        return mix(under, rgb(230, 236, 255), 0.6f * halo);
    }
    // nz is the depth of the sphere's surface here, 1 at the centre and 0 on the rim. Longitude is
    // turned by 0.6 radians to choose which side faces the viewer.
    const float nz = std::sqrt(1 - rr);
    const float lon = std::atan2(nx, nz) + 0.6f;
    const float lat = std::asin(ny);
    // Where fbm's value at this longitude and latitude passes 0.52 the pixel is land green,
    // otherwise sea blue.
    const float land = fbm(lon * 2.2f + 5, lat * 2.6f + 3, 3, 11);
    Rgb c = land > 0.52f ? rgb(84, 176, 96) : rgb(36, 104, 208);
    // Meridians and parallels every 30 degrees.
    const float step = kPi / 6;
    // Multiplying the longitude gap by nz makes the line test work on roughly the gap seen on
    // screen, where meridians crowd together toward the rim.
    const float dlon = std::fabs(std::remainder(lon, step)) * nz;
    const float dlat = std::fabs(std::remainder(lat, step));
    if (std::fmin(dlon, dlat) < 0.035f) {
        c = mix(c, rgb(235, 245, 255), 0.55f);
    }
    // Diffuse light from the upper left and front scales the colour between 0.45 and 1.2 times;
    // the power of 24 shrinks the specular highlight to a small spot.
    const float light = clamp01(-0.45f * nx - 0.55f * ny + 0.70f * nz);
    c = scale(c, 0.45f + 0.75f * light);
    const float specular = std::pow(clamp01(-0.35f * nx - 0.45f * ny + 0.82f * nz), 24.0f);
    return mix(c, rgb(255, 255, 255), 0.7f * specular);
}

// Draws a cylinder 48 pixels wide centred on x 40. arc is the half-height of its elliptical ends
// at this column, 6 at the centre and 0 at the sides, so the lid spans y 82 to 94 at u 0 but only
// y 88 at the edges.
Rgb database(float x, float y, Rgb under) {
    constexpr float cx = 40;
    constexpr float half = 24;
    constexpr float ry = 6;
    constexpr float top = 88;
    constexpr float bottom = 118;
    const float u = (x - cx) / half;
    if (std::fabs(u) > 1) {
        return under;
    }
    const float arc = ry * std::sqrt(1 - u * u);
    // Column shading of a cylinder lit from the upper left.
    const float shade = 0.55f + 0.6f * clamp01(1 - std::fabs(u + 0.35f));
    const Rgb body = scale(rgb(58, 132, 170), shade);
    if (y < top - arc) {
        return under;
    }
    if (y <= top + arc) {
        // The lid.
        return mix(rgb(150, 206, 232), rgb(236, 248, 255), clamp01(0.5f - u * 0.5f) * 0.6f);
    }
    if (y > bottom + arc) {
        return under;
    }
    // Two seams split the body into three discs.
    for (const float seam : {top + 10.0f, top + 20.0f}) {
        // Each seam follows the lid's curve. At u 0, the first seam is dark from y 104 to 105.2
        // and pale from 105.2 to 106.2.
        const float d = y - (seam + arc);
        if (d >= 0 && d < 1.2f) {
            return scale(body, 0.6f);
        }
        if (d >= 1.2f && d < 2.2f) {
            return mix(body, rgb(220, 240, 250), 0.35f);
        }
    }
    return body;
}

Rgb arrows(float x, float y, Rgb under, int frame) {
    const Rgb dot = rgb(240, 140, 32);
    const Rgb pale = rgb(112, 128, 216);
    // Left: dots running down, their phase moves by half a step each frame.
    constexpr float left = 21;
    // Frame 0 puts dots at y 50, 58 and 66, and frame 1 at 54 and 62. That is half the 8-pixel
    // spacing, so the two frames alternate into a steady downward flow.
    const float phase = frame == 0 ? 0.0f : 4.0f;
    for (float cy = 50 + phase; cy < 70; cy += 8) {
        if (disc(x, y, left, cy, 2.0f) > 0) {
            return dot;
        }
    }
    // The head narrows by 0.9 pixels per row to a point at y 76, so it points down; the right
    // arrow's head mirrors it, with its point at y 49.
    if (y >= 70 && y <= 76 && std::fabs(x - left) <= (76 - y) * 0.9f) {
        return dot;
    }
    // Right: a plain arrow pointing up.
    constexpr float right = 59;
    if (y >= 49 && y <= 55 && std::fabs(x - right) <= (y - 49) * 0.9f) {
        return pale;
    }
    if (y > 55 && y <= 76 && std::fabs(x - right) <= 1.5f) {
        return pale;
    }
    return under;
}

// Layers are drawn bottom up, and each returns the colour under it wherever it does not cover the
// sample, so the arrows sit on top.
Rgb scene(float x, float y, int frame) {
    Rgb c = window_blue;
    c = globe(x, y, c);
    c = database(x, y, c);
    return arrows(x, y, c, frame);
}

using Rgb8 = std::array<std::uint8_t, 3>;

// One frame of the full screen, 4x4 samples a pixel.
std::vector<Rgb8> render(int frame) {
    std::vector<Rgb8> out;
    out.reserve(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            Rgb sum;
            // Samples sit at 0.125, 0.375, 0.625 and 0.875 within the pixel on each axis, and the
            // 16 are averaged.
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    const Rgb s =
                        scene(static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / 4,
                              static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / 4, frame);
                    sum = {sum.r + s.r, sum.g + s.g, sum.b + s.b};
                }
            }
            sum = scale(sum, 1.0f / 16);
            out.push_back({to_byte(sum.r), to_byte(sum.g), to_byte(sum.b)});
        }
    }
    return out;
}

struct Indexed {
    std::array<GifColorType, 256> colours{};
    std::vector<GifPixelType> first;   // kWidth x kHeight
    std::vector<GifPixelType> second;  // the patch; kTransparent where unchanged
};

// Up to 255 colours (index 255 stays the transparent one): colours are binned
// with ever fewer bits until they fit, each bin takes its members' mean.
Indexed quantise(const std::vector<Rgb8>& first, const std::vector<Rgb8>& second) {
    // Shift 0 keeps every distinct colour, and each later step drops one more low bit per channel.
    // At shift 3, for example, the values 200 and 205 both give 25 and share a bin.
    for (int shift = 0; shift < 8; ++shift) {
        const auto key = [shift](const Rgb8& c) {
            return std::make_tuple(c[0] >> shift, c[1] >> shift, c[2] >> shift);
        };
        // std::map walks its keys in order, so palette indices follow the sorted bin keys and the
        // same pictures always give the same palette. Both frames are binned, so colours seen only
        // in frame 2 get an entry too.
        std::map<std::tuple<int, int, int>, std::array<long, 4>> bins;
        for (const auto* frame : {&first, &second}) {
            for (const Rgb8& c : *frame) {
                auto& bin = bins[key(c)];
                bin[0] += c[0];
                bin[1] += c[1];
                bin[2] += c[2];
                bin[3] += 1;
            }
        }
        if (bins.size() > 255) {
            continue;
        }
        Indexed out;
        std::map<std::tuple<int, int, int>, GifPixelType> index;
        for (const auto& [k, bin] : bins) {
            const auto i = static_cast<GifPixelType>(index.size());
            index[k] = i;
            const auto mean = [&bin](std::size_t ch) {
                // Adding half the count before dividing rounds to nearest: a sum of 5 over 2
                // pixels gives 3.
                return static_cast<GifByteType>((bin[ch] + bin[3] / 2) / bin[3]);
            };
            out.colours[i] = {mean(0), mean(1), mean(2)};
        }
        // Index 255 is also given to encode's screen descriptor as the background index.
        out.colours[kTransparent] = {to_byte(window_blue.r), to_byte(window_blue.g),
                                     to_byte(window_blue.b)};
        for (const Rgb8& c : first) {
            out.first.push_back(index[key(c)]);
        }
        // Frame 2 is encoded only over its patch, so a change anywhere else would be lost; this
        // makes such a change a hard error.
        for (std::size_t i = 0; i < first.size(); ++i) {
            const int x = static_cast<int>(i) % kWidth;
            const int y = static_cast<int>(i) / kWidth;
            const bool in_patch = x >= kPatchLeft && x < kPatchLeft + kPatchWidth &&
                                  y >= kPatchTop && y < kPatchTop + kPatchHeight;
            if (!in_patch && first[i] != second[i]) {
                throw std::logic_error("GIF frame 2 changes pixels outside its patch");
            }
        }
        for (int y = 0; y < kPatchHeight; ++y) {
            for (int x = 0; x < kPatchWidth; ++x) {
                const auto full =
                    static_cast<std::size_t>((kPatchTop + y) * kWidth + kPatchLeft + x);
                const GifPixelType i = index[key(second[full])];
                // Pixels are compared by palette index, not by colour. A pixel whose new colour
                // falls in the same bin counts as unchanged and becomes transparent, letting frame
                // 1 show through.
                out.second.push_back(i == out.first[full] ? GifPixelType{kTransparent} : i);
            }
        }
        return out;
    }
    throw std::logic_error("GIF palette reduction failed");
}

// This is giflib's write callback: UserData is the Bytes handed to EGifOpen, and returning length
// reports every byte as written.
int append_output(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

void check(int status, GifFileType* gif, const char* what) {
    if (status != GIF_OK) {
        throw std::runtime_error(std::string("giflib: ") + what + ": " +
                                 GifErrorString(gif->Error));
    }
}

// The comment is padding: a name, then spaces.
Bytes comment_filler(std::size_t length) {
    static constexpr std::string_view text = "Velmora picture box";
    Bytes out(length, ' ');
    // A length shorter than the name takes only its first length characters.
    std::copy_n(text.begin(), std::min(length, text.size()), out.begin());
    return out;
}

// The file, with a comment extension of exactly `comment_bytes` bytes (0: none)
// before the first image.
Bytes encode(Indexed& picture, std::size_t comment_bytes) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, append_output, &error);
    if (gif == nullptr) {
        throw std::runtime_error(std::string("giflib: cannot start: ") + GifErrorString(error));
    }
    // Closes the handle if any check below throws; open is cleared before the closing call at the
    // end, so that call is the only one.
    struct Closer {
        GifFileType* gif;
        bool open = true;
        ~Closer() {
            if (open) {
                int ignored = 0;
                EGifCloseFile(gif, &ignored);
            }
        }
    } closer{gif};

    // true selects GIF89a, the version that allows the extensions written below.
    EGifSetGifVersion(gif, true);
    ColorMapObject* map = GifMakeMapObject(256, picture.colours.data());
    if (map == nullptr) {
        throw std::runtime_error("giflib: cannot make the colour table");
    }
    // Colour resolution is 8 bits for the 256-entry table, and kTransparent is the background
    // index.
    const int screen = EGifPutScreenDesc(gif, kWidth, kHeight, 8, kTransparent, map);
    GifFreeMapObject(map);
    check(screen, gif, "screen descriptor");

    // Loop without end.
    GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    // A sub-block id of 1, then a 16-bit little-endian loop count of 0.
    GifByteType loop[] = {1, 0, 0};
    check(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE), gif, "application extension");
    check(EGifPutExtensionBlock(gif, sizeof app, app), gif, "application extension");
    check(EGifPutExtensionBlock(gif, sizeof loop, loop), gif, "application extension");
    check(EGifPutExtensionTrailer(gif), gif, "application extension");

    if (comment_bytes > 0) {
        // Introducer, label and terminator take 3 bytes; each sub-block 1 + 1..255.
        std::size_t payload = comment_bytes - 3;
        Bytes filler = comment_filler(255);
        check(EGifPutExtensionLeader(gif, COMMENT_EXT_FUNC_CODE), gif, "comment");
        while (payload > 0) {
            std::size_t block = std::min<std::size_t>(payload, 256);
            if (payload - block == 1) {
                --block;  // never leave a lone byte: a sub-block needs 2
            }
            check(EGifPutExtensionBlock(gif, static_cast<int>(block - 1), filler.data()), gif,
                  "comment");
            payload -= block;
        }
        check(EGifPutExtensionTrailer(gif), gif, "comment");
    }

    // Do-not-dispose keeps frame 1 on screen under frame 2's transparent pixels. The delay is 10
    // hundredths of a second per frame, and index 255 is transparent.
    const GraphicsControlBlock control{DISPOSE_DO_NOT, false, 10, kTransparent};
    GifByteType control_bytes[4];
    EGifGCBToExtension(&control, control_bytes);

    check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control_bytes), gif, "frame 1 control");
    // Frame 1 covers the whole screen with the global palette, is not interlaced, and sends all
    // its rows in one EGifPutLine call.
    check(EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr), gif, "frame 1");
    check(EGifPutLine(gif, picture.first.data(), kWidth * kHeight), gif, "frame 1 pixels");

    check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control_bytes), gif, "frame 2 control");
    check(EGifPutImageDesc(gif, kPatchLeft, kPatchTop, kPatchWidth, kPatchHeight, false, nullptr),
          gif, "frame 2");
    check(EGifPutLine(gif, picture.second.data(), kPatchWidth * kPatchHeight), gif,
          "frame 2 pixels");

    closer.open = false;
    if (EGifCloseFile(gif, &error) != GIF_OK) {
        throw std::runtime_error(std::string("giflib: cannot finish: ") + GifErrorString(error));
    }
    return out;
}

}  // namespace

// Both frames are quantised together so that they share one global palette.
Bytes make_gif() {
    Indexed picture = quantise(render(0), render(1));
    const Bytes natural = encode(picture, 0);
    if (natural.size() == kFileBytes) {
        return natural;
    }
    // When natural is larger this subtraction wraps around, which is why natural.size() is tested
    // first below. A pad of 1 to 4 bytes cannot be made: natural 6878, for instance, leaves 3 and
    // is refused.
    const std::size_t pad = kFileBytes - natural.size();
    // The smallest comment with content is 5 bytes.
    if (natural.size() > kFileBytes || pad < 5) {
        throw std::runtime_error("GIF content encodes to " + std::to_string(natural.size()) +
                                 " bytes, which cannot be padded to " + std::to_string(kFileBytes) +
                                 "; simplify the picture");
    }
    // Only the comment is added, so this encoding should come out exactly pad bytes longer; the
    // size is still checked.
    Bytes padded = encode(picture, pad);
    if (padded.size() != kFileBytes) {
        throw std::logic_error("GIF padding missed its size: " + std::to_string(padded.size()));
    }
    return padded;
}

}  // namespace velmora::picmaker
