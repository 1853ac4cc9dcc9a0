// What the painter holds in memory over a scripted sitting, and who holds it. The real painter (in this
// thread, as the painting benches drive it) opens an artwork, paints wet strokes of watercolour across
// it with the flow running between them, then undoes and redoes; after each stage the process's resident
// size (VmRSS), its peak during the stage (VmHWM, reset at the stage's start) and the resident bytes of
// every large block the program holds, by holder.
//
// The holder of a block is told by where it was allocated: this program replaces malloc and its kin,
// keeps every block of 4 KiB or more (the fluid undo's tiles are 1 to 16 KiB) with its call stack and sorts
// it by the first frame, from the allocation outwards, that names one of the holders (the fluid engine's
// planes, the pre-stroke fluid snapshot, the undo records, the layers' maps and pictures, the composed
// canvas, the view's, the window's and the GPU's copies, the brush engines). A block handed on from one
// holder to another stays with the first; what no frame names is "other", and the rest of VmRSS (code, small
// blocks, the libraries) "rest". The resident part of a block is asked of the kernel (mincore), so untouched
// pages of a zeroed plane do not count. Only names are matched, so the program builds and runs against any
// tree of the project. Each undo and redo of the sitting is listed too: what the history weighed for it
// beside what its tiles and the process took at its peak.
//
//     memory_bench                      every engine, the sittings below, one process each
//     memory_bench ENGINE W H STROKES UNDOS REDOS    one sitting (ENGINE: plain, simd or opengl)
//     memory_bench window W H STROKES UNDOS [ROUNDS] the sitting through the main window, as a user paints;
//                                       ROUNDS of undo-all and redo-all through Edit > Undo and Redo;
//                                       MEMORY_BENCH_ENGINE=simdmp sits with the SIMD engine
//
// With MEMORY_BENCH_LIST set, each stage also lists its held blocks by call stack (to stderr).
//
// The OpenGL engine needs a display: xvfb-run -a -s "-screen 0 1280x1024x24" with QT_QPA_PLATFORM=xcb.
#include "painter_bench_support.h"

#include "actions/action_brush_stroke_fluid.h"
#include "actions/actions.h"
#include "actions/fluid_tile_coder.h"
#include "core/settings.h"
#include "files/file_format_aquarelle.h"
#include "model/brushes/brush_aquarelle_paint.h"
#include "painter/brush_manager_aquarelle.h"
#include "painter/painter_aquarelle.h"

#include "model/layers/canvas.h"
#include "painter/painter.h"
#include "qt/main_window/main_window.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include <dlfcn.h>
#include <execinfo.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

extern "C" {
void* __libc_malloc(size_t);
void __libc_free(void*);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {

constexpr std::size_t kTracked = 4 * 1024;

enum Holder { ENGINE, SNAPSHOT, UNDO, LAYERS, CANVAS, DISPLAY, WINDOW, GPU, BRUSHES, OTHER, kHolders };
const char* const kHolderNames[kHolders] = {"engine planes",   "snapshot",    "undo records",  "layers",
                                            "composed canvas", "view copies", "window copies", "GPU copies",
                                            "brush engines",   "other"};

constexpr int kKeptFrames = 10;

struct Block {
    std::size_t bytes;
    Holder holder;
    void* where[kKeptFrames]; // the call stack from the allocation outwards, for the listing
    std::uint64_t order;      // the count of tracked allocations before it
};

// Made on first use with the real allocator, never destroyed: frees may come after main.
struct Books {
    std::mutex mutex;
    std::unordered_map<void*, Block> blocks;
    std::unordered_map<void*, int> frames; // return address -> holder, or -1 when it names none
    std::size_t live[kHolders] = {};
    std::size_t peak[kHolders] = {};
};

std::atomic<bool> g_tracking{false};
__thread bool t_inside = false;

Books& books()
{
    static Books* b = new (__libc_malloc(sizeof(Books))) Books();
    return *b;
}

constexpr int kNeutral = -2;

// The holder a symbol (or, without one, its library) names; -1 for none, kNeutral for a frame that
// decides nothing and lets the next one outwards decide.
int holder_of_name(const char* symbol, const char* library)
{
    struct Rule {
        const char* part;
        int holder;
    };
    // Matched in this order within one frame: the more particular names first. The buffers that both
    // the snapshot and the undo records are made of name neither: the frame outside them does.
    static const Rule rules[] = {
        {"FluidLayersBuffer", kNeutral},
        {"FluidUndoLayout", kNeutral},
        {"FluidSnapshot9StoreTile", kNeutral},
        {"FluidSnapshot", SNAPSHOT},
        {"FluidTileCoder", UNDO},
        {"ActionBrushStroke", UNDO},
        {"PixelDiff", UNDO},
        {"MultiAction", UNDO},
        {"7Actions", UNDO},
        {"FluidEngineOpenGL", GPU},
        {"GLBrushRenderer", GPU},
        {"GLFramebuffer", GPU},
        {"gl_readback", GPU},
        {"EngineOpenGL", GPU},
        {"FluidEngine", ENGINE},
        {"FluidBufferPair", ENGINE},
        {"FluidAlignedPlane", ENGINE},
        {"FluidEven", ENGINE},
        {"NavigatorWidget", WINDOW},
        {"PanelNavigator", WINDOW},
        {"ScalableImage", WINDOW},
        {"10MainWindow", WINDOW},
        {"8GLWidget", DISPLAY},
        {"Viewport", DISPLAY},
        {"Renderer", DISPLAY},
        {"ViewOperation", DISPLAY},
        {"CreateTempCanvas", CANVAS},
        {"Composit", CANVAS},
        {"ScratchImage", CANVAS},
        {"6Canvas", CANVAS},
        {"LayerFluid", LAYERS},
        {"LayerBitmap", LAYERS},
        {"LayerVector", LAYERS},
        {"LayerCorona", LAYERS},
        {"LayerSelection", LAYERS},
        {"LayerManager", LAYERS},
        {"5Layer", LAYERS},
        {"BrushAquarelle", BRUSHES},
        {"BrushManager", BRUSHES},
        {"BrushEngine", BRUSHES},
    };
    if (symbol)
        for (const Rule& r : rules)
            if (std::strstr(symbol, r.part))
                return r.holder;
    if (library &&
        (std::strstr(library, "dri") || std::strstr(library, "gallium") || std::strstr(library, "mesa") ||
         std::strstr(library, "LLVM") || std::strstr(library, "glapi")))
        return GPU;
    return -1;
}

// Under the books' lock.
Holder holder_of_stack(void* const* frames, int count)
{
    Books& b = books();
    for (int i = 2; i < count; ++i) {
        auto found = b.frames.find(frames[i]);
        int h = -1;
        if (found != b.frames.end()) {
            h = found->second;
        } else {
            Dl_info info{};
            if (dladdr(frames[i], &info))
                h = holder_of_name(info.dli_sname, info.dli_fname);
            b.frames.emplace(frames[i], h);
        }
        if (h >= 0)
            return Holder(h);
    }
    return OTHER;
}

void note_alloc(void* p, std::size_t bytes)
{
    if (!p || bytes < kTracked || t_inside || !g_tracking.load(std::memory_order_relaxed))
        return;
    t_inside = true;
    void* frames[40];
    const int count = backtrace(frames, 40);
    {
        Books& b = books();
        std::lock_guard<std::mutex> lock(b.mutex);
        const Holder h = holder_of_stack(frames, count);
        static std::uint64_t made = 0;
        Block block{bytes, h, {}, made++};
        for (int i = 0; i < kKeptFrames && i + 2 < count; ++i)
            block.where[i] = frames[i + 2];
        b.blocks[p] = block;
        b.live[h] += bytes;
        if (b.live[h] > b.peak[h])
            b.peak[h] = b.live[h];
    }
    t_inside = false;
}

void note_free(void* p)
{
    if (!p || t_inside || malloc_usable_size(p) < kTracked)
        return;
    t_inside = true;
    {
        Books& b = books();
        std::lock_guard<std::mutex> lock(b.mutex);
        auto found = b.blocks.find(p);
        if (found != b.blocks.end()) {
            b.live[found->second.holder] -= found->second.bytes;
            b.blocks.erase(found);
        }
    }
    t_inside = false;
}

} // namespace

extern "C" {
void* malloc(size_t n)
{
    void* p = __libc_malloc(n);
    note_alloc(p, n);
    return p;
}
void free(void* p)
{
    note_free(p);
    __libc_free(p);
}
void* calloc(size_t n, size_t size)
{
    void* p = __libc_calloc(n, size);
    note_alloc(p, n * size);
    return p;
}
void* realloc(void* old, size_t n)
{
    note_free(old);
    void* p = __libc_realloc(old, n);
    note_alloc(p, n);
    return p;
}
void* memalign(size_t alignment, size_t n)
{
    void* p = __libc_memalign(alignment, n);
    note_alloc(p, n);
    return p;
}
void* aligned_alloc(size_t alignment, size_t n)
{
    return memalign(alignment, n);
}
int posix_memalign(void** out, size_t alignment, size_t n)
{
    void* p = __libc_memalign(alignment, n);
    if (!p)
        return ENOMEM;
    note_alloc(p, n);
    *out = p;
    return 0;
}
}

namespace {

std::uint64_t status_bytes(const char* key)
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    std::uint64_t kb = 0;
    const std::size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, n) == 0 && line[n] == ':')
            kb = std::strtoull(line + n + 1, nullptr, 10);
    std::fclose(f);
    return kb * 1024;
}

// VmHWM starts again from VmRSS.
void reset_peak()
{
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

struct Split {
    std::uint64_t resident[kHolders] = {};
    std::uint64_t peakAllocated[kHolders] = {};
    std::uint64_t rss = 0, hwm = 0;
};

struct Mapping {
    std::uintptr_t start, end;
    std::uint64_t rss;
};

// The process's mappings with their resident bytes, by start. The kernel's Rss leaves out the pages
// that only map the shared zero page (a zeroed plane that was read and never written).
std::vector<Mapping> read_mappings()
{
    std::vector<Mapping> maps;
    FILE* f = std::fopen("/proc/self/smaps", "r");
    if (!f)
        return maps;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        unsigned long a = 0, b = 0;
        unsigned long kb = 0;
        if (std::strncmp(line, "Rss:", 4) == 0 && !maps.empty() && std::sscanf(line + 4, "%lu", &kb) == 1)
            maps.back().rss = std::uint64_t(kb) * 1024;
        else if (std::sscanf(line, "%lx-%lx ", &a, &b) == 2 &&
                 std::strchr(line, '-') < std::strchr(line, ' '))
            maps.push_back(Mapping{a, b, 0});
    }
    std::fclose(f);
    return maps;
}

// How many pages of a block hold a byte that is not zero: what of its resident part holds values (the
// rest of it is pages written with zeros; pages that only map the zero page are not resident).
std::size_t valued_pages(void* p, std::size_t bytes)
{
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    const auto start = (std::uintptr_t(p) + page - 1) / page * page;
    const auto end = (std::uintptr_t(p) + bytes) / page * page;
    if (end <= start)
        return 0;
    std::vector<unsigned char> resident((end - start) / page);
    if (mincore(reinterpret_cast<void*>(start), end - start, resident.data()) != 0)
        return 0;
    std::size_t zeros = 0;
    for (std::size_t i = 0; i < resident.size(); ++i) {
        if (!(resident[i] & 1))
            continue;
        const auto* words = reinterpret_cast<const std::uint64_t*>(start + i * page);
        bool zero = true;
        for (std::size_t k = 0; k < page / 8 && zero; ++k)
            zero = words[k] == 0;
        zeros += zero ? 0 : 1;
    }
    return zeros;
}

// With MEMORY_BENCH_LIST set, to stderr: the resident bytes of the held blocks by the first frames of their
// call stacks, largest first, so that what a holder's figure is made of (or what "other" is) can be named.
void list_holders(const std::vector<std::pair<void*, Block>>& held,
                  const std::vector<std::pair<std::size_t, double>>& est, const std::vector<Mapping>& maps,
                  const std::vector<double>& counted)
{
    std::unordered_map<std::string, std::pair<double, int>> byStack;
    for (std::size_t i = 0; i < held.size(); ++i) {
        const auto [m, resident] = est[i];
        double share = resident;
        if (m < maps.size() && counted[m] > double(maps[m].rss))
            share *= double(maps[m].rss) / counted[m];
        if (share < 1.0)
            continue;
        std::string key = std::string(kHolderNames[held[i].second.holder]) + ":";
        // A block of 16 MB or more stands alone, with its order of allocation and its size.
        if (held[i].second.bytes >= (std::size_t(16) << 20))
            key += " #" + std::to_string(held[i].second.order) + " of " +
                   std::to_string(held[i].second.bytes >> 20) + " MiB, " +
                   std::to_string(valued_pages(held[i].first, held[i].second.bytes) >> 8) +
                   " MiB of them not zero";
        for (void* frame : held[i].second.where) {
            Dl_info info{};
            if (!frame || !dladdr(frame, &info))
                continue;
            key += " ";
            key += info.dli_sname ? std::string(info.dli_sname).substr(0, 70) : "?";
        }
        auto& entry = byStack[key];
        entry.first += share;
        entry.second += 1;
    }
    std::vector<std::pair<double, std::string>> sorted;
    for (const auto& [key, entry] : byStack)
        sorted.emplace_back(entry.first, key + " (" + std::to_string(entry.second) + " blocks)");
    std::sort(sorted.rbegin(), sorted.rend());
    for (std::size_t i = 0; i < sorted.size() && i < 25; ++i)
        std::fprintf(stderr, "%9.1f MB  %s\n", sorted[i].first / 1e6, sorted[i].second.c_str());
    std::fprintf(stderr, "\n");
}

// The resident bytes of every held block by holder; the allocated peaks since the last call. A block's
// resident pages are asked of the kernel (mincore); where the blocks of one mapping would so count more
// than the mapping's Rss (pages of the zero page count there), they share its Rss in proportion.
Split take_split()
{
    Split s;
    s.rss = status_bytes("VmRSS");
    s.hwm = status_bytes("VmHWM");
    const long page = sysconf(_SC_PAGESIZE);
    std::vector<std::pair<void*, Block>> held;
    {
        t_inside = true;
        Books& b = books();
        std::lock_guard<std::mutex> lock(b.mutex);
        held.assign(b.blocks.begin(), b.blocks.end());
        for (int h = 0; h < kHolders; ++h) {
            s.peakAllocated[h] = b.peak[h];
            b.peak[h] = b.live[h];
        }
        t_inside = false;
    }
    const std::vector<Mapping> maps = read_mappings();
    std::vector<double> counted(maps.size() + 1, 0.0);
    std::vector<std::pair<std::size_t, double>> est; // mapping, resident bytes, per held block
    est.reserve(held.size());
    std::vector<unsigned char> pages;
    for (const auto& [p, block] : held) {
        const auto start = std::uintptr_t(p) & ~std::uintptr_t(page - 1);
        const auto end = std::uintptr_t(p) + block.bytes;
        const std::size_t n = (end - start + std::size_t(page) - 1) / std::size_t(page);
        pages.resize(n);
        double resident = 0.0;
        if (mincore(reinterpret_cast<void*>(start), end - start, pages.data()) == 0)
            for (unsigned char c : pages)
                resident += (c & 1) ? double(page) : 0.0;
        resident = std::min(resident, double(block.bytes));
        auto it = std::upper_bound(maps.begin(), maps.end(), std::uintptr_t(p),
                                   [](std::uintptr_t a, const Mapping& m) { return a < m.start; });
        std::size_t m = maps.size();
        if (it != maps.begin() && std::uintptr_t(p) < std::prev(it)->end)
            m = std::size_t(std::prev(it) - maps.begin());
        counted[m] += resident;
        est.emplace_back(m, resident);
    }
    for (std::size_t i = 0; i < held.size(); ++i) {
        const auto [m, resident] = est[i];
        double share = resident;
        if (m < maps.size() && counted[m] > double(maps[m].rss))
            share *= double(maps[m].rss) / counted[m];
        s.resident[held[i].second.holder] += std::uint64_t(share);
    }
    if (std::getenv("MEMORY_BENCH_LIST"))
        list_holders(held, est, maps, counted);
    return s;
}

double mb(double bytes)
{
    return bytes / 1e6;
}

void print_header()
{
    std::printf("| stage | VmRSS MB | peak growth MB |");
    for (int h = 0; h < kHolders; ++h)
        std::printf(" %s MB |", kHolderNames[h]);
    std::printf(" rest MB |\n|---|---|---|");
    for (int h = 0; h <= kHolders; ++h)
        std::printf("---|");
    std::printf("\n");
}

// One row: the resident size at the stage's end, the peak above the size at its start, each divided by
// `per`, and what each holder holds at the end, its change over the stage divided by `per` when `delta`.
void print_row(const char* stage, const Split& before, const Split& after, double per, bool delta)
{
    std::printf("| %s | %.0f | %.1f |", stage, mb(double(after.rss)),
                mb((double(after.hwm) - double(before.rss)) / per));
    std::uint64_t counted = 0;
    for (int h = 0; h < kHolders; ++h) {
        counted += after.resident[h];
        const double v = delta ? (double(after.resident[h]) - double(before.resident[h])) / per
                               : double(after.resident[h]);
        std::printf(" %.1f |", mb(v));
    }
    std::printf(" %.0f |\n", mb(double(after.rss) - double(counted)));
    std::fflush(stdout);
}

struct Sitting {
    PainterAquarelle* painter;
    int width, height;

    // A stroke across the canvas in `moves` moves at the row `k` of `rows`, then the passes of about
    // two seconds of flow at the program's 30 passes a second.
    void Stroke(int k, int rows, int moves, int passes)
    {
        painter_bench::Stroke stroke(*painter);
        auto* brush = painter->GetBrushAquarellePaintWatercolor();
        const float y0 = float(height) * (0.1f + 0.8f * float(k % rows) / float(rows));
        const float x0 = float(width) * 0.05f, x1 = float(width) * 0.95f;
        stroke.Press(Coord2d<float>(x0, y0));
        for (int i = 1; i <= moves; ++i) {
            brush->SetPressure(0.8f);
            stroke.Move(Coord2d<float>(x0 + (x1 - x0) * float(i) / float(moves),
                                       y0 + float(height) * 0.05f * float(i) / float(moves)));
        }
        stroke.Release(Coord2d<float>(x1, y0 + float(height) * 0.05f));
        for (int i = 0; i < passes; ++i)
            painter->MainLoop();
        // The passes run faster here than the program's two seconds: what the coder does meanwhile
        // in the program is waited for.
        FluidTileCoder::Instance().Settle();
    }
};

// What the history says its steps hold, what the pre-stroke snapshot holds, and what the fluid undo
// tiles alive take, counted by the tiles themselves: the first two, tables aside, should make the third.
std::string held_figures(PainterAquarelle& painter)
{
    Actions* actions = painter.GetActions();
    std::uint64_t counted = 0, tables = 0, weighed = 0;
    for (int i = 0; actions && i < actions->GetCount(); ++i)
        if (const Action* a = actions->GetAction(i)) {
            counted += a->GetDataSize();
            weighed += a->GetExchangeBytes();
            if (const auto* f = dynamic_cast<const ActionBrushStrokeFluid*>(a))
                tables += f->GetTableBytes();
        }
    char text[300];
    std::snprintf(text, sizeof text,
                  "history counts %.1f MB in %d steps (%.1f MB of tables; their undos or redos weighed at "
                  "%.1f MB), snapshot %.1f MB, live tiles %.1f MB",
                  mb(double(counted)), actions ? actions->GetCount() : 0, mb(double(tables)),
                  mb(double(weighed)), mb(double(FluidSnapshot::Instance().GetHeldBytes())),
                  mb(double(FluidTile::LiveBytesForTest())));
    std::string out = text;
    // With MEMORY_BENCH_STEPS set, each step's counted kilobytes and what its undo or redo is weighed at, and
    // of the tiles it does not share with the snapshot: the uncoded and the coded kilobytes, their count and
    // how many of them no step before it holds too; then the uncoded ones by slot, by whether the coder
    // would code them (a tile whose code saves less than a tenth stays as it is).
    if (std::getenv("MEMORY_BENCH_STEPS")) {
        out += "\n  steps (counted/weighed KB, uncoded own KB, coded own KB, own tiles, distinct):";
        const FluidSnapshot& snap = FluidSnapshot::Instance();
        std::unordered_map<const FluidTile*, int> seen;
        std::size_t rawCodable = 0, rawNot = 0;
        std::size_t rawCodableBytes[kFluidUndoSlots] = {}, rawNotBytes[kFluidUndoSlots] = {};
        for (int i = 0; actions && i < actions->GetCount(); ++i)
            if (const Action* a = actions->GetAction(i)) {
                out += " " + std::to_string(a->GetDataSize() >> 10) + "/" +
                       std::to_string(a->GetExchangeBytes() >> 10);
                if (const auto* f = dynamic_cast<const ActionBrushStrokeFluid*>(a)) {
                    const FluidTileSet& t = f->GetTilesForTest();
                    std::size_t raw = 0, coded = 0, own = 0, fresh = 0;
                    for (int s = 0; s < kFluidUndoSlots; ++s)
                        for (int ty = t.ty0; ty < t.ty0 + t.th; ++ty)
                            for (int tx = t.tx0; tx < t.tx0 + t.tw; ++tx) {
                                const FluidTilePtr& p =
                                    t.tiles[s][std::size_t(ty - t.ty0) * std::size_t(t.tw) +
                                               std::size_t(tx - t.tx0)];
                                if (!p || p == snap.Tile(s, tx, ty) || p == snap.SharedUniform(s))
                                    continue;
                                ++own;
                                (p->IsCoded() ? coded : raw) += p->Bytes();
                                if (!p->IsCoded()) {
                                    std::vector<unsigned char> scratch;
                                    const bool codes =
                                        !FluidTileCoder::Encode(p->Cells(scratch), p->CellBytes()).empty();
                                    (codes ? rawCodable : rawNot) += 1;
                                    (codes ? rawCodableBytes[s] : rawNotBytes[s]) += p->Bytes();
                                }
                                if (seen[p.get()]++ == 0)
                                    ++fresh;
                            }
                    out += "(" + std::to_string(raw >> 10) + "," + std::to_string(coded >> 10) + "," +
                           std::to_string(own) + "," + std::to_string(fresh) + ")";
                }
            }
        // Duplicates: the tiles alive in the steps and the snapshot (each once) against their distinct
        // contents at the same place (told apart by a hash of the cells), by slot: what sharing equal
        // tiles would still give back.
        {
            std::unordered_map<const FluidTile*, bool> once;
            std::unordered_map<std::uint64_t, bool> distinct[kFluidUndoSlots];
            std::size_t heldBytes[kFluidUndoSlots] = {}, distinctBytes[kFluidUndoSlots] = {};
            std::vector<unsigned char> scratch;
            auto visit = [&](int s, int tx, int ty, const FluidTilePtr& p) {
                if (!p || once[p.get()])
                    return;
                once[p.get()] = true;
                heldBytes[s] += p->Bytes();
                const unsigned char* cells = p->Cells(scratch);
                std::uint64_t hash = 1469598103934665603ull ^ (std::uint64_t(tx) << 32 | std::uint64_t(ty));
                for (std::size_t i = 0; i < std::size_t(kFluidTileCells) * std::size_t(p->CellBytes()); ++i)
                    hash = (hash ^ cells[i]) * 1099511628211ull;
                if (!distinct[s][hash]) {
                    distinct[s][hash] = true;
                    distinctBytes[s] += p->Bytes();
                }
            };
            const FluidUndoLayout& layout = snap.GetLayout();
            for (int s = 0; s < kFluidUndoSlots; ++s)
                for (int ty = 0; ty * kFluidTileSide < layout.gridHeight; ++ty)
                    for (int tx = 0; tx * kFluidTileSide < layout.gridWidth; ++tx)
                        visit(s, tx, ty, snap.Tile(s, tx, ty));
            for (int i = 0; actions && i < actions->GetCount(); ++i)
                if (const auto* f = dynamic_cast<const ActionBrushStrokeFluid*>(actions->GetAction(i))) {
                    const FluidTileSet& t = f->GetTilesForTest();
                    for (int s = 0; s < kFluidUndoSlots; ++s)
                        for (int ty = t.ty0; ty < t.ty0 + t.th; ++ty)
                            for (int tx = t.tx0; tx < t.tx0 + t.tw; ++tx)
                                visit(s, tx, ty,
                                      t.tiles[s][std::size_t(ty - t.ty0) * std::size_t(t.tw) +
                                                 std::size_t(tx - t.tx0)]);
                }
            out += "\n  tiles alive by slot KB (held/of distinct contents in place):";
            for (int s = 0; s < kFluidUndoSlots; ++s)
                out +=
                    " " + std::to_string(heldBytes[s] >> 10) + "/" + std::to_string(distinctBytes[s] >> 10);
        }
        // The velocity by step: the tiles it does not share with the snapshot, and of them those whose
        // cells differ from the snapshot's only where the step's own cells hold no water (the velocity
        // the flow after an exchange gave the paper around the paint, which later washes start from);
        // then those differing cells against the ones in water.
        {
            out += "\n  velocity own KB by step (all/differing only where no water):";
            std::vector<unsigned char> mine, before, water;
            std::size_t dryCells = 0, wetCells = 0, allBytes = 0, dryBytes = 0;
            for (int i = 0; actions && i < actions->GetCount(); ++i) {
                const auto* f = dynamic_cast<const ActionBrushStrokeFluid*>(actions->GetAction(i));
                if (!f)
                    continue;
                const FluidTileSet& t = f->GetTilesForTest();
                std::size_t all = 0, dry = 0;
                for (int ty = t.ty0; ty < t.ty0 + t.th; ++ty)
                    for (int tx = t.tx0; tx < t.tx0 + t.tw; ++tx) {
                        const std::size_t at =
                            std::size_t(ty - t.ty0) * std::size_t(t.tw) + std::size_t(tx - t.tx0);
                        const FluidTilePtr& p = t.tiles[0][at];
                        if (!p || p == snap.Tile(0, tx, ty) || p == snap.SharedUniform(0))
                            continue;
                        const int n = p->CellBytes();
                        const unsigned char* u = p->Cells(mine);
                        const FluidTilePtr& s0 = snap.Tile(0, tx, ty);
                        const unsigned char* b = s0 ? s0->Cells(before) : nullptr;
                        const FluidTilePtr& m = t.tiles[2][at];
                        const unsigned char* w = m ? m->Cells(water) : nullptr;
                        const int wn = m ? m->CellBytes() : 0;
                        bool wet = false;
                        for (int c = 0; c < kFluidTileCells; ++c) {
                            const unsigned char* uc = u + std::size_t(c) * std::size_t(n);
                            const bool same =
                                b ? std::memcmp(uc, b + std::size_t(c) * std::size_t(n), std::size_t(n)) == 0
                                  : std::all_of(uc, uc + n, [](unsigned char x) { return x == 0; });
                            if (same)
                                continue;
                            const unsigned char* wc = w ? w + std::size_t(c) * std::size_t(wn) : nullptr;
                            const bool holdsWater =
                                wc && !std::all_of(wc, wc + wn, [](unsigned char x) { return x == 0; });
                            (holdsWater ? wetCells : dryCells) += 1;
                            wet = wet || holdsWater;
                        }
                        all += p->Bytes();
                        if (!wet)
                            dry += p->Bytes();
                    }
                allBytes += all;
                dryBytes += dry;
                out += " " + std::to_string(all >> 10) + "/" + std::to_string(dry >> 10);
            }
            out += "\n  velocity own tiles " + std::to_string(allBytes >> 10) +
                   " KB, of them differing only where " + "no water " + std::to_string(dryBytes >> 10) +
                   " KB; their differing cells without water " + std::to_string(dryCells) + ", in water " +
                   std::to_string(wetCells);
        }
        out += "\n  uncoded own tiles that would code: " + std::to_string(rawCodable) +
               ", that would not: " + std::to_string(rawNot) + "; by slot KB (would code/would not):";
        for (int s = 0; s < kFluidUndoSlots; ++s)
            out +=
                " " + std::to_string(rawCodableBytes[s] >> 10) + "/" + std::to_string(rawNotBytes[s] >> 10);
    }
    return out;
}

int engine_of(const std::string& name)
{
    if (name == "plain")
        return EngineType::CPP;
    if (name == "simd")
        return EngineType::SIMDMP;
    if (name == "opengl")
        return EngineType::OPENGL;
    return EngineType::NONE;
}

int run_sitting(const std::string& engineName, int width, int height, int strokes, int undos, int redos,
                int rounds)
{
    const int engine = engine_of(engineName);
    auto painter = std::make_unique<PainterAquarelle>(nullptr);
    if (engine == EngineType::NONE || !painter->InitializeCore(nullptr)) {
        std::fprintf(stderr, "set-up failed\n");
        return 1;
    }
    painter->StopPeriodicUpdate();
    painter->SwitchEngine(engine);
    for (int i = 0; i < 2; ++i)
        painter->MainLoop();
    if (painter->GetEngineType() != engine) {
        std::fprintf(stderr, "no %s engine here%s\n", engineName.c_str(),
                     engine == EngineType::OPENGL ? " (run under xvfb-run with QT_QPA_PLATFORM=xcb)" : "");
        return 2;
    }
    // The start-up artwork goes: what is measured is the artwork of the sitting alone.
    painter->SetupNewArtwork(
        1.0f, 1.0f, [] {}, false);
    malloc_trim(0);
    reset_peak();
    const Split empty = take_split();
    // TAVRINE_BENCH_MEMORY_LIMIT_MB sets the General page's limit for the sitting, as a user lowers it.
    const QByteArray limitMb = qgetenv("TAVRINE_BENCH_MEMORY_LIMIT_MB");
    if (!limitMb.isEmpty()) {
        Settings settings;
        settings.setValue("memory", QString::number(limitMb.toULongLong() * 1024ull * 1024ull));
    }
    painter->SetupNewArtwork(
        float(width), float(height), [] {}, false);
    painter_bench::give_starting_preset(painter->GetBrushAquarellePaintWatercolor(), 60.0f);
    // What the status line would say when old steps go for memory.
    if (Actions* actions = painter->GetActions())
        actions->AddReliefCallback(kAnyThread, [](int undoable) {
            std::printf("(old steps let go for memory: %d can be undone)\n", undoable);
        });
    for (int i = 0; i < 3; ++i)
        painter->MainLoop(); // the tool switch and the first full composite
    const Split open = take_split();
    const double pixels = double(width) * double(height);
    std::printf("\n%s engine, %d x %d, %d strokes of 12 moves, %d undos, %d redos\n\n", engineName.c_str(),
                width, height, strokes, undos, redos);
    print_header();
    print_row("open (total)", empty, open, 1.0, false);
    {
        // Bytes a canvas pixel: what the open added, by holder.
        std::printf("| open, bytes a pixel | %.1f | %.1f |", (double(open.rss) - double(empty.rss)) / pixels,
                    (double(open.hwm) - double(empty.rss)) / pixels);
        for (int h = 0; h < kHolders; ++h)
            std::printf(" %.1f |", (double(open.resident[h]) - double(empty.resident[h])) / pixels);
        std::printf(" |\n");
    }
    Sitting sitting{painter.get(), width, height};
    Split last = open;
    reset_peak();
    if (strokes > 0) {
        sitting.Stroke(0, 12, 12, 60);
        Split first = take_split();
        print_row("first stroke", last, first, 1.0, true);
        last = first;
    }
    if (strokes > 1) {
        reset_peak();
        for (int k = 1; k < strokes; ++k)
            sitting.Stroke(k, 12, 12, 60);
        const Split after = take_split();
        const std::string name = "each further stroke (of " + std::to_string(strokes - 1) + ")";
        print_row(name.c_str(), last, after, double(strokes - 1), true);
        last = after;
    }
    // What an undo and a redo themselves take (the exchange), beside the memory.
    double undoSeconds = 0.0, redoSeconds = 0.0;
    // One undo or redo, with what the history weighed for it (Action::GetExchangeBytes) beside what it
    // took: the tiles at their peak over those alive before (counted by the tiles) and the process's peak
    // over its size before. The stage's peak is kept in stagePeak.
    std::vector<std::string> exchanges;
    const auto exchange = [&](bool undo, int k, std::uint64_t& stagePeak) {
        Actions* actions = painter->GetActions();
        const Action* a = undo ? actions->GetUndoAction() : actions->GetRedoAction();
        const std::size_t weighed = a ? a->GetExchangeBytes() : 0;
        stagePeak = std::max(stagePeak, status_bytes("VmHWM"));
        const std::uint64_t rss = status_bytes("VmRSS");
        const std::size_t tiles = FluidTile::LiveBytesForTest();
        reset_peak();
        FluidTile::ResetPeakLiveBytesForTest();
        const auto start = std::chrono::steady_clock::now();
        if (undo)
            painter->Undo();
        else
            painter->Redo();
        (undo ? undoSeconds : redoSeconds) +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::uint64_t hwm = status_bytes("VmHWM");
        char line[200];
        std::snprintf(line, sizeof line,
                      "%s %d: weighed %.1f MB; tiles at the peak +%.1f MB; VmHWM %.0f MB, +%.1f over VmRSS "
                      "before",
                      undo ? "undo" : "redo", k + 1, mb(double(weighed)),
                      mb(double(FluidTile::PeakLiveBytesForTest()) - double(tiles)), mb(double(hwm)),
                      mb(double(hwm) - double(rss)));
        exchanges.push_back(line);
        painter->MainLoop();
        FluidTileCoder::Instance().Settle();
    };
    if (undos > 0) {
        painter->FinishDrawing();
        painter->MainLoop();
        const Split finished = take_split();
        reset_peak();
        std::uint64_t peak = 0;
        for (int k = 0; k < undos; ++k)
            exchange(true, k, peak);
        Split after = take_split();
        after.hwm = std::max(after.hwm, peak);
        const std::string name = "each undo (of " + std::to_string(undos) + ")";
        print_row(name.c_str(), finished, after, double(undos), true);
        last = after;
    }
    if (redos > 0) {
        reset_peak();
        std::uint64_t peak = 0;
        for (int k = 0; k < redos; ++k)
            exchange(false, k, peak);
        Split after = take_split();
        after.hwm = std::max(after.hwm, peak);
        const std::string name = "each redo (of " + std::to_string(redos) + ")";
        print_row(name.c_str(), last, after, double(redos), true);
        last = after;
    }
    if (!exchanges.empty())
        std::printf("\n");
    for (const std::string& line : exchanges)
        std::printf("%s\n", line.c_str());
    // Rounds of undoing every step and redoing them all: what stays resident and the peak after each (an
    // undo-and-redo cycle should hold what the one before held).
    // MEMORY_BENCH_PASSES sets the passes after each step (1 unless told; the window runs some 24 in the
    // 0.8 s between a user's key presses, and the paint flows meanwhile).
    const int passes = std::max(1, qEnvironmentVariableIntValue("MEMORY_BENCH_PASSES"));
    for (int round = 0; round < rounds; ++round) {
        if (round == 0)
            std::printf("\n");
        while (painter->GetActions()->CanUndo()) {
            painter->Undo();
            for (int i = 0; i < passes; ++i)
                painter->MainLoop();
            FluidTileCoder::Instance().Settle();
        }
        while (painter->GetActions()->CanRedo()) {
            painter->Redo();
            for (int i = 0; i < passes; ++i)
                painter->MainLoop();
            FluidTileCoder::Instance().Settle();
        }
        const Split after = take_split();
        std::printf("all undone and redone, round %d: VmRSS %.0f MB, VmHWM %.0f MB; %s\n", round + 1,
                    mb(double(after.rss)), mb(double(after.hwm)), held_figures(*painter).c_str());
    }
    if (rounds > 0) {
        // After such a sitting, File > New and then File > Open of the sitting's picture: the process
        // should stand where a fresh one would, not on top of the old history.
        QTemporaryDir dir;
        const QString path = dir.path() + "/sitting.tav";
        // Each of the three with its own peak.
        const std::uint64_t beforeSave = status_bytes("VmRSS");
        reset_peak();
        FileFormatAquarelle(painter.get()).Save(path, nullptr);
        std::printf("File > Save of the sitting's picture: VmHWM %.0f MB over VmRSS %.0f before\n",
                    mb(double(status_bytes("VmHWM"))), mb(double(beforeSave)));
        std::printf("File > New from VmRSS %.0f MB\n", mb(double(status_bytes("VmRSS"))));
        reset_peak();
        painter->SetupNewArtwork(
            float(width), float(height), [] {}, false);
        for (int i = 0; i < 3; ++i)
            painter->MainLoop();
        FluidTileCoder::Instance().Settle();
        Split after = take_split();
        std::printf("File > New after the rounds: VmRSS %.0f MB, VmHWM %.0f MB; %s\n", mb(double(after.rss)),
                    mb(double(after.hwm)), held_figures(*painter).c_str());
        // By holder, beside the artwork as the sitting opened it.
        print_header();
        print_row("open (total)", empty, open, 1.0, false);
        print_row("File > New after the rounds", last, after, 1.0, false);
        reset_peak();
        // As File > Open does: the picture replaces the new artwork's layer rather than joining it.
        bool read = false;
        painter->SetupNewArtwork(
            float(width), float(height), [&] { read = FileFormatAquarelle(painter.get()).Load(path); },
            false);
        if (read) {
            for (int i = 0; i < 3; ++i)
                painter->MainLoop();
            FluidTileCoder::Instance().Settle();
            after = take_split();
            std::printf("File > Open of the sitting's picture: VmRSS %.0f MB, VmHWM %.0f MB; %s\n",
                        mb(double(after.rss)), mb(double(after.hwm)), held_figures(*painter).c_str());
            // What of the rest is freed memory the allocator keeps in its heaps, as in the window's sitting.
            malloc_trim(0);
            std::printf("after malloc_trim: VmRSS %.0f MB\n", mb(double(take_split().rss)));
        }
    }
    if (undos > 0 || redos > 0)
        std::printf("\nundo %.0f ms each, redo %.0f ms each\n", 1e3 * undoSeconds / std::max(1, undos),
                    1e3 * redoSeconds / std::max(1, redos));
    return 0;
}

bool wait_for(const std::function<bool()>& condition, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

bool wait_passes(Painter* painter, int n)
{
    const std::int64_t target = painter->GetPassCount() + n;
    return wait_for([&]() { return painter->GetPassCount() >= target; }, 120000);
}

// The window's work is over: no artwork being replaced, the painter's queued calls run, a released
// stroke's end drawn, the tools taking input.
bool caught_up(MainWindow& window, Painter* painter)
{
    if (!wait_for([&]() { return !window.IsReplacingArtwork() && !window.IsProcessing(); }, 120000))
        return false;
    for (int pass = 0; pass < 1000; ++pass) {
        auto state = std::make_shared<std::atomic<int>>(-1);
        painter->ExecuteInPainterThread(
            [painter, state]() { state->store(painter->BrushFinishingRelease()); }, "");
        if (!wait_for([&]() { return state->load() >= 0; }, 120000))
            return false;
        if (state->load() == 0)
            break;
        if (!wait_passes(painter, 1))
            return false;
    }
    return wait_for([&]() { return painter->GetToolManager()->mEnabled.load(); }, 120000) &&
           wait_passes(painter, 2);
}

// The sitting through the main window, as a user paints: the window shown on the screen's platform, File >
// New's set-up of a W x H artwork, diagonal wet strokes with the mouse across the canvas widget, each
// followed by some two seconds of flow, then Edit > Undo, each undo a row of its own. What the window adds to
// the painter's sitting (its display, its navigator's preview, the copies it makes) is the "view copies"
// and "window copies" holders.
// The history's, the snapshot's and the live tiles' figures, taken in the painter's thread between passes.
std::string held_figures_in_painter(Painter* painter)
{
    auto text = std::make_shared<std::string>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    painter->ExecuteInPainterThread(
        [painter, text, done]() {
            *text = held_figures(*static_cast<PainterAquarelle*>(painter));
            done->store(true);
        },
        "");
    wait_for([&]() { return done->load(); }, 120000);
    return *text;
}

// The coder's queue run dry and its codes taken in by the painter's own passes (as in the program: the
// bench installs nothing itself).
bool coder_idle(Painter* painter)
{
    for (int i = 0; i < 2000; ++i) {
        if (FluidTileCoder::Instance().Pending() == 0)
            return true;
        if (!wait_passes(painter, 1))
            return false;
    }
    return false;
}

int run_window_sitting(int width, int height, int strokes, int undos, int rounds)
{
    {
        Settings settings;
        settings.clear();
        settings.setValue("show_new_artwork", false);
        settings.sync();
    }
    auto window = std::make_unique<MainWindow>();
    auto ready = std::make_shared<bool>(false);
    window->RequirePainterCoreInitialized([ready]() { *ready = true; });
    window->StartPeriodicUpdate();
    window->resize(1280, 960);
    window->show();
    auto* painter = static_cast<Painter*>(window->GetPainter());
    if (!wait_for([&]() { return *ready && painter && painter->IsArtworkReady(); }, 120000) ||
        !caught_up(*window, painter)) {
        std::fprintf(stderr, "the window's painter did not get ready\n");
        return 1;
    }
    // MEMORY_BENCH_ENGINE names another engine for the sitting, as "-fluid-engine NAME" does (simdmp).
    if (const char* engine = std::getenv("MEMORY_BENCH_ENGINE")) {
        painter->SwitchEngine(QString::fromLatin1(engine));
        if (!caught_up(*window, painter))
            return 1;
    }
    if (!window->SetupNewArtwork(1.0f, 1.0f, 72, int(Units::PIXELS), 0) || !caught_up(*window, painter))
        return 1;
    wait_passes(painter, 10);
    malloc_trim(0);
    reset_peak();
    const Split empty = take_split();
    if (!window->SetupNewArtwork(float(width), float(height), 72, int(Units::PIXELS), 0)) {
        std::fprintf(stderr, "the window refused a %d x %d artwork\n", width, height);
        return 1;
    }
    if (!wait_for([&]() { return window->IsReplacingArtwork(); }, 2000) || !caught_up(*window, painter) ||
        !wait_for([&]() { return painter->GetCanvas() && painter->GetCanvas()->GetWidth() == width; },
                  120000))
        return 1;
    wait_passes(painter, 10);
    const Split open = take_split();
    const double pixels = double(width) * double(height);
    std::printf("\nthe window (%s engine), %d x %d, %d diagonal strokes, %d undos\n\n",
                painter->GetEngineType() == EngineType::SIMDMP   ? "simd"
                : painter->GetEngineType() == EngineType::OPENGL ? "opengl"
                                                                 : "plain",
                width, height, strokes, undos);
    print_header();
    print_row("open (total)", empty, open, 1.0, false);
    std::printf("| open, bytes a pixel | %.1f | %.1f |", (double(open.rss) - double(empty.rss)) / pixels,
                (double(open.hwm) - double(empty.rss)) / pixels);
    for (int h = 0; h < kHolders; ++h)
        std::printf(" %.1f |", (double(open.resident[h]) - double(empty.resident[h])) / pixels);
    std::printf(" |\n");
    QWidget* canvas = window->GetCanvasWidget();
    auto send = [canvas](QEvent::Type type, QPointF p, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, p, QPointF(canvas->mapToGlobal(p.toPoint())), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas, &e);
    };
    Split last = open;
    for (int k = 0; k < strokes; ++k) {
        reset_peak();
        // From the upper left towards the lower right of the view, a little lower at every stroke.
        const double shift = canvas->height() * 0.04 * (k % 8);
        const QPointF from(canvas->width() * 0.2, canvas->height() * 0.2 + shift);
        const QPointF to(canvas->width() * 0.7, canvas->height() * 0.55 + shift);
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        // With rounds, every other stroke is a quick flick: four moves a hundredth of a second apart,
        // whatever the painter's passes do meanwhile.
        const bool flick = rounds > 0 && k % 2 == 0;
        const int moves = flick ? 4 : 20;
        for (int i = 1; i <= moves; ++i) {
            send(QEvent::MouseMove, from + (to - from) * (double(i) / moves), Qt::NoButton, Qt::LeftButton);
            if (flick)
                wait_for([]() { return false; }, 10);
            else
                wait_passes(painter, 1);
        }
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        if (!caught_up(*window, painter))
            return 1;
        // About two seconds of flow.
        wait_for([]() { return false; }, 2000);
        caught_up(*window, painter);
        if (!coder_idle(painter))
            return 1;
        const Split after = take_split();
        const std::string name = k == 0 ? "first stroke" : "stroke " + std::to_string(k + 1);
        print_row(name.c_str(), last, after, 1.0, true);
        last = after;
    }
    QAction* undo = nullptr;
    QAction* redo = nullptr;
    for (QAction* a : window->actions()) {
        if (a->property("id").toString() == QLatin1String("menuEdit_undo"))
            undo = a;
        if (a->property("id").toString() == QLatin1String("menuEdit_redo"))
            redo = a;
    }
    if (rounds > 0) {
        std::printf("\nafter the strokes: VmRSS %.0f MB; %s\n", mb(double(last.rss)),
                    held_figures_in_painter(painter).c_str());
        std::fflush(stdout);
    }
    // Rounds of undoing all and redoing all through Edit > Undo and Edit > Redo, a step every 0.8 s as
    // a user presses the keys, two more than there are steps.
    for (int round = 0; round < rounds && undo && redo; ++round) {
        for (QAction* step : {undo, redo}) {
            for (int k = 0; k < strokes + 2; ++k) {
                step->trigger();
                wait_for([]() { return false; }, 800);
            }
            if (!caught_up(*window, painter) || !coder_idle(painter))
                return 1;
            wait_for([]() { return false; }, 1000);
            caught_up(*window, painter);
            if (!coder_idle(painter))
                return 1;
            const Split after = take_split();
            const std::string name =
                std::string(step == undo ? "undo all" : "redo all") + ", round " + std::to_string(round + 1);
            print_row(name.c_str(), last, after, 1.0, true);
            std::printf("%s: VmRSS %.0f MB; %s\n", name.c_str(), mb(double(after.rss)),
                        held_figures_in_painter(painter).c_str());
            std::fflush(stdout);
            last = after;
        }
    }
    if (rounds > 0) {
        // After such a sitting, File > Save, File > New and File > Open of the saved picture: the process
        // should stand where the artwork's open did, not on top of the old history.
        QTemporaryDir dir;
        const QString path = dir.path() + "/sitting.tav";
        auto saved = std::make_shared<std::atomic<bool>>(false);
        window->SaveFile(path, [saved]() { saved->store(true); });
        if (!wait_for([&]() { return saved->load(); }, 120000) || !caught_up(*window, painter)) {
            std::fprintf(stderr, "the sitting's picture was not saved\n");
            return 1;
        }
        const auto replaced = [&](const char* name) {
            if (!wait_for([&]() { return window->IsReplacingArtwork(); }, 2000) ||
                !caught_up(*window, painter))
                return false;
            wait_passes(painter, 10);
            if (!coder_idle(painter))
                return false;
            const Split after = take_split();
            print_row(name, last, after, 1.0, true);
            std::printf("%s: VmRSS %.0f MB; %s\n", name, mb(double(after.rss)),
                        held_figures_in_painter(painter).c_str());
            std::fflush(stdout);
            last = after;
            return true;
        };
        reset_peak();
        if (!window->SetupNewArtwork(float(width), float(height), 72, int(Units::PIXELS), 0) ||
            !replaced("File > New after the rounds"))
            return 1;
        reset_peak();
        window->OpenArtwork(path);
        if (!replaced("File > Open of the sitting's picture"))
            return 1;
        // What of the rest is freed memory the allocator keeps in its heaps: handed back here, the
        // program itself does not.
        malloc_trim(0);
        std::printf("after malloc_trim: VmRSS %.0f MB\n", mb(double(take_split().rss)));
    }
    for (int k = 0; k < undos && undo; ++k) {
        reset_peak();
        undo->trigger();
        if (!caught_up(*window, painter))
            return 1;
        wait_for([]() { return false; }, 1000);
        caught_up(*window, painter);
        if (!coder_idle(painter))
            return 1;
        const Split after = take_split();
        const std::string name = "undo " + std::to_string(k + 1);
        print_row(name.c_str(), last, after, 1.0, true);
        last = after;
    }
    // The figures are out: the process ends here rather than wait on the window's ending (closing a changed
    // artwork would ask whether to save it, and wait there for an answer).
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 1) {
        // Each sitting in a process of its own, so that one's peak is not another's.
        const std::string self = argv[0];
        int failures = 0;
        for (const char* engine : {"plain", "simd", "opengl"}) {
            for (const char* sitting : {" 2000 1500 24 3 2", " 6000 4000 1 0 0"}) {
                const std::string command = self + " " + engine + sitting;
                if (std::system(command.c_str()) != 0)
                    ++failures;
            }
        }
        return failures == 0 ? 0 : 1;
    }
    const bool windowSitting = (argc == 6 || argc == 7) && std::strcmp(argv[1], "window") == 0;
    if ((argc != 7 && argc != 8) && !windowSitting) {
        std::fprintf(
            stderr,
            "usage: %s [ENGINE W H STROKES UNDOS REDOS [ROUNDS] | window W H STROKES UNDOS [ROUNDS]]\n",
            argv[0]);
        return 1;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home(QDir::tempPath() + "/tavrine-bench-XXXXXX");
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/share").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    omp_set_dynamic(0);
    use_parallel_team_size();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("Dunmoor");
    QCoreApplication::setApplicationName("Tavrine 2");
    g_tracking.store(true);
    if (windowSitting)
        return run_window_sitting(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                                  std::atoi(argv[5]), argc == 7 ? std::atoi(argv[6]) : 0);
    return run_sitting(argv[1], std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                       std::atoi(argv[5]), std::atoi(argv[6]), argc == 8 ? std::atoi(argv[7]) : 0);
}
