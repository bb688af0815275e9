// Decoding the rows of a JPEG that a window shows, through WIC, from the whole file and
// from the top band that core cuts it to, side by side; and whether the rows differ.
//
//   velmora-picture-bench <rounds> <file.jpg> <rows>
//
// Prints one line per way: name, median, min and max in milliseconds; then the count of
// pixels that differ between the two.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include <windows.h>
#include <shellapi.h>
#include <wincodec.h>

#include "velmora/core/jpeg_band.hpp"

namespace {

// Converts performance-counter ticks to milliseconds; the frequency is queried once, on the first
// call, since it is a static. For example, 25,000,000 ticks at 10,000,000 a second give 2500 ms.
double now_ms() {
    static LARGE_INTEGER freq = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(freq.QuadPart);
}

// The top `rows` rows as 32-bit PBGRA, as the window's picture cache asks for them.
std::optional<std::vector<BYTE>> decode(IWICImagingFactory* f, std::vector<std::uint8_t>& bytes,
                                        UINT rows) {
    // Each interface starts null, so the release steps below free only what was created. The chain
    // of SUCCEEDED tests stops at the first failure and leaves `out` empty.
    IWICStream* stream = nullptr;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    std::optional<std::vector<BYTE>> out;
    UINT width = 0, height = 0;
    // The test rows <= height refuses a picture shorter than the rows asked for, before any pixels
    // are copied.
    if (SUCCEEDED(f->CreateStream(&stream)) &&
        SUCCEEDED(stream->InitializeFromMemory(bytes.data(), static_cast<DWORD>(bytes.size()))) &&
        SUCCEEDED(f->CreateDecoder(GUID_ContainerFormatJpeg, nullptr, &decoder)) &&
        SUCCEEDED(decoder->Initialize(stream, WICDecodeMetadataCacheOnDemand)) &&
        SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(frame->GetSize(&width, &height)) &&
        rows <= height && SUCCEEDED(f->CreateFormatConverter(&converter)) &&
        SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppPBGRA,
                                        WICBitmapDitherTypeNone, nullptr, 0.0,
                                        WICBitmapPaletteTypeCustom))) {
        // Each row takes width * 4 bytes, computed in size_t. For example, width 640 and 100 rows
        // need 256,000 bytes.
        std::vector<BYTE> px(std::size_t{width} * 4 * rows);
        // Only the top `rows` rows are asked for, so a band cut to those rows gives the decoder
        // all it needs.
        const WICRect rect{0, 0, static_cast<INT>(width), static_cast<INT>(rows)};
        if (SUCCEEDED(
                converter->CopyPixels(&rect, width * 4, static_cast<UINT>(px.size()), px.data())))
            out = std::move(px);
    }
    // Releases in the reverse order of creation, and only the interfaces that exist.
    if (converter) converter->Release();
    if (frame) frame->Release();
    if (decoder) decoder->Release();
    if (stream) stream->Release();
    return out;
}

void report(const char* name, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    const std::size_t n = ms.size();
    // With odd n this takes the middle value; with even n it averages the two middle ones. For
    // example, n = 4 averages ms[1] and ms[2].
    const double median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
    std::printf("%s\tmedian %.2f ms\tmin %.2f ms\tmax %.2f ms\n", name, median, ms.front(),
                ms.back());
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc != 4) {
        std::fprintf(stderr, "usage: velmora-picture-bench <rounds> <file.jpg> <rows>\n");
        return 2;
    }
    // _wtoi gives 0 for text that is not a number, and zero rows are refused below.
    const int rounds = _wtoi(argv[1]);
    const UINT rows = static_cast<UINT>(_wtoi(argv[3]));
    std::ifstream in(argv[2], std::ios::binary);
    std::vector<std::uint8_t> whole((std::istreambuf_iterator<char>(in)), {});
    // The band is empty when JpegTopBand finds the cut unsound or of no gain. Such a file is
    // refused like an empty file.
    std::optional<std::vector<std::uint8_t>> band = velmora::core::JpegTopBand(whole, rows);
    if (whole.empty() || !band || rows == 0) {
        std::fprintf(stderr, "no baseline JPEG to cut to %u rows\n", rows);
        return 1;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IWICImagingFactory* f = nullptr;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory1, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, reinterpret_cast<void**>(&f)))) {
        std::fprintf(stderr, "no imaging component\n");
        return 1;
    }
    // This first decode of each way warms up WIC and keeps its rows for the comparison. A failure
    // stops the run before any timing.
    const auto a = decode(f, whole, rows), b = decode(f, *band, rows);  // warm-up, and the rows
    if (!a || !b) {
        std::fprintf(stderr, "a decode failed\n");
        return 1;
    }
    std::vector<double> ms[2];
    for (int r = 0; r < rounds; ++r)
        for (int k = 0; k < 2; ++k) {
            // Alternates which way goes first: round 0 runs whole then band, round 1 runs band
            // then whole. Neither way always runs first.
            const int which = (r + k) % 2;
            const double t0 = now_ms();
            decode(f, which == 0 ? whole : *band, rows);
            ms[which].push_back(now_ms() - t0);
        }
    report("whole picture", ms[0]);
    report("top band", ms[1]);
    std::size_t differ = 0;
    // Compares 4 bytes a pixel. Both buffers hold width * 4 * rows bytes, because the band keeps
    // the picture's width.
    for (std::size_t i = 0; i < a->size(); i += 4)
        differ += !std::equal(&(*a)[i], &(*a)[i] + 4, &(*b)[i]);
    std::printf("pixels different: %zu of %zu\n", differ, a->size() / 4);
    f->Release();
    // Exits with 1 when any pixel differs, so a script can tell the two ways disagree.
    return differ == 0 ? 0 : 1;
}
