// Ancillary buffers of a grabbed window: the grab (held, shared through the file's grab count, or
// granted by the server), the refresh when the page's generation moves, the files refused, the
// ungrab, the swap counter and the buffer inquiries.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "grab_session.h"

namespace {

using dgatest::Answer;
using dgatest::BufferFile;
using dgatest::BufferSpec;
using dgatest::GrabSession;
namespace ab = dgatest::ab;

class DgaAncillary : public ::testing::Test {
  protected:
    void SetUp() override {
        dga_init_version(1);
        ASSERT_TRUE(s_.grab());
        s_.server.clearLog();
    }
    std::unique_ptr<BufferFile> buffer(int kind, const BufferSpec& spec, uint32_t size = 0) {
        std::string path = s_.dir.file("buf" + std::to_string(kind) + "." + std::to_string(++n_));
        auto f = std::make_unique<BufferFile>(path, spec);
        dgatest::nameBuffer(*s_.page, kind, path, size ? size : static_cast<uint32_t>(spec.length));
        return f;
    }
    std::vector<int> minors() {
        std::vector<int> m;
        for (const dgatest::Request& r : s_.server.extensionLog()) m.push_back(r.minor);
        return m;
    }
    static uint64_t pointerAt(const BufferFile& f, size_t off) {
        uint64_t v = 0;
        std::string b = f.bytes(off, 8);
        std::memcpy(&v, b.data(), 8);
        return v;
    }
    GrabSession s_;
    int n_ = 0;
};

TEST_F(DgaAncillary, GrantedHeldAndShared) {
    EXPECT_EQ(dga_draw_grab_buffer(s_.win, 5, 0), nullptr);
    EXPECT_EQ(dga_draw_grab_buffer(s_.win, -1, 0), nullptr);
    EXPECT_TRUE(minors().empty());

    // Kind 0, site 0: the server grants it.
    BufferSpec site0;
    site0.site = 0;
    auto f0 = buffer(0, site0);
    s_.server.script(23, Answer::reply(1));
    DgaBuffer b0 = dga_draw_grab_buffer(s_.win, 0, 3);
    ASSERT_NE(b0, nullptr);
    ASSERT_EQ(s_.server.extensionLog().size(), 1u);
    EXPECT_EQ(s_.server.extensionLog()[0].minor, 23);
    EXPECT_EQ(s_.server.extensionLog()[0].args,
              (std::vector<uint32_t>{GrabSession::kWindow, 0, 3}));
    EXPECT_EQ(dgatest::mappedCount(f0->path()), 1);
    EXPECT_EQ(pointerAt(*f0, ab::kOwner), reinterpret_cast<uintptr_t>(s_.win));
    EXPECT_EQ(dga_buffer_type(b0), 7);
    EXPECT_EQ(dga_buffer_site(b0), 0);
    EXPECT_EQ(dga_buffer_address(b0), nullptr);  // the data is not in the file
    EXPECT_EQ(dga_buffer_linebytes(b0), 0);
    EXPECT_EQ(dga_draw_grab_buffer(s_.win, 0, 0), b0);  // held: no request
    EXPECT_EQ(minors().size(), 1u);

    // Kind 1 in the file with grab count 1: shared without a request.
    BufferSpec shared;
    shared.grab_count = 1;
    auto f1 = buffer(1, shared);
    DgaBuffer b1 = dga_draw_grab_buffer(s_.win, 1, 0);
    ASSERT_NE(b1, nullptr);
    EXPECT_EQ(minors().size(), 1u);
    EXPECT_EQ(f1->get32(ab::kGrabCount), 2u);
    auto* data = static_cast<uint8_t*>(dga_buffer_address(b1));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(pointerAt(*f1, ab::kDataAddress), reinterpret_cast<uintptr_t>(data));
    data[0] = 0x42;
    EXPECT_EQ(f1->get8(ab::kData), 0x42);
    EXPECT_EQ(dga_buffer_linebytes(b1), 128);
    EXPECT_EQ(dga_buffer_bitsperpixel(b1), 32);
    int reason = 0;
    EXPECT_EQ(dga_buffer_sitechg(b1, &reason), 0);
    f1->set32(ab::kReason, 3);
    EXPECT_EQ(dga_buffer_sitechg(b1, &reason), 1);
    EXPECT_EQ(reason, 3);
    EXPECT_EQ(f1->get32(ab::kReason), 0u);  // cleared in the file
    EXPECT_EQ(dga_buffer_sitechg(b1, &reason), 0);

    // The buffers held, in the kind order 4, 0, 1, 2, 3.
    BufferSpec four;
    auto f4 = buffer(4, four);
    s_.server.script(23, Answer::reply(1));
    DgaBuffer b4 = dga_draw_grab_buffer(s_.win, 4, 0);
    ASSERT_NE(b4, nullptr);
    DgaBuffer* list = nullptr;
    ASSERT_EQ(dga_draw_get_buffers(s_.win, &list), 3);
    EXPECT_EQ(std::vector<DgaBuffer>(list, list + 3), (std::vector<DgaBuffer>{b4, b0, b1}));

    // A second record of the token shares them; the first one's ungrab hands them over.
    DgaWindow other = dga_win_grab(-1, static_cast<int>(s_.token));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(dga_draw_grab_buffer(other, 1, 0), b1);
    dga_win_ungrab(s_.win, 1);
    s_.win = other;
    EXPECT_EQ(pointerAt(*f0, ab::kOwner), reinterpret_cast<uintptr_t>(other));
    EXPECT_EQ(dga_buffer_type(b1), 7);
    dga_win_ungrab(other, 1);
    s_.win = nullptr;
    EXPECT_EQ(dgatest::mappedCount(f0->path()), 0);
    EXPECT_EQ(dgatest::mappedCount(f1->path()), 0);
    EXPECT_EQ(dgatest::mappedCount(f4->path()), 0);
}

TEST_F(DgaAncillary, FilesThatCannotBeMapped) {
    // Flag 1 keeps a granted buffer without a mapping; flag 0 does not.
    dgatest::nameBuffer(*s_.page, 2, s_.dir.file("missing"), 1024);
    s_.server.script(23, Answer::reply(1));
    DgaBuffer none = dga_draw_grab_buffer(s_.win, 2, 1);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(dga_buffer_type(none), -1);
    EXPECT_EQ(dga_buffer_site(none), 0);
    s_.server.script(23, Answer::reply(1));
    EXPECT_EQ(dga_draw_grab_buffer(s_.win, 2, 0), nullptr);
    s_.server.script(23, Answer::reply(0));  // refused
    EXPECT_EQ(dga_draw_grab_buffer(s_.win, 2, 1), nullptr);
    DgaBuffer* list = nullptr;
    EXPECT_EQ(dga_draw_get_buffers(s_.win, &list), 0);

    struct Case {
        const char* what;
        size_t file_length;
        uint32_t page_size;
    } table[] = {
        {"file shorter than the page says", 1024, 4096},
        {"size below the header", 300, 300},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.what);
        BufferSpec spec;
        spec.grab_count = 1;
        spec.length = c.file_length;
        auto f = buffer(3, spec, c.page_size);
        s_.server.script(23, Answer::reply(1));
        EXPECT_EQ(dga_draw_grab_buffer(s_.win, 3, 0), nullptr);
        EXPECT_EQ(dgatest::mappedCount(f->path()), 0);
        EXPECT_EQ(f->get32(ab::kGrabCount), 1u);  // never mapped, so never shared
    }
    // A path that fills its slot has no end: no path.
    std::string full = s_.dir.file(std::string(300, 'p'));
    dgatest::nameBuffer(*s_.page, 3, full, 1024);
    s_.server.script(23, Answer::reply(1));
    EXPECT_EQ(dga_draw_grab_buffer(s_.win, 3, 0), nullptr);
}

TEST_F(DgaAncillary, GenerationMovesRemap) {
    auto first = buffer(0, BufferSpec{});
    s_.server.script(23, Answer::reply(1));
    DgaBuffer b = dga_draw_grab_buffer(s_.win, 0, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(dga_draw_bufferchg(s_.win), 0);
    BufferSpec moved;
    moved.type = 9;
    auto second = buffer(0, moved);
    EXPECT_EQ(dga_buffer_type(b), 7);  // the generation did not move yet
    s_.page->set32(ab::kGeneration, 1);
    EXPECT_EQ(dga_draw_bufferchg(s_.win), 1);
    EXPECT_EQ(dga_buffer_type(b), 9);
    EXPECT_EQ(dgatest::mappedCount(first->path()), 0);
    EXPECT_EQ(dgatest::mappedCount(second->path()), 1);
    EXPECT_EQ(pointerAt(*second, ab::kOwner), reinterpret_cast<uintptr_t>(s_.win));
    // Remapped for get_buffers as well; a file gone leaves the buffer without a mapping.
    second->release();
    s_.page->set32(ab::kGeneration, 2);
    DgaBuffer* list = nullptr;
    EXPECT_EQ(dga_draw_get_buffers(s_.win, &list), 0);
    EXPECT_EQ(dga_buffer_type(b), -1);
}

TEST_F(DgaAncillary, UngrabLooksThroughAMappingOfItsOwn) {
    BufferSpec site0;
    site0.site = 0;
    auto f0 = buffer(0, site0);
    BufferSpec counted;
    counted.grab_count = 2;
    auto f1 = buffer(1, counted);
    s_.server.script(24, Answer::reply(1));
    EXPECT_EQ(dga_draw_ungrab_buffer(s_.win, 0), 1);  // site 0: the server's answer
    EXPECT_EQ(minors(), (std::vector<int>{24}));
    EXPECT_EQ(s_.server.extensionLog()[0].args,
              (std::vector<uint32_t>{GrabSession::kWindow, 0, 0}));
    s_.server.script(24, Answer::reply(0));
    EXPECT_EQ(dga_draw_ungrab_buffer(s_.win, 0), 0);
    EXPECT_EQ(dga_draw_ungrab_buffer(s_.win, 1), 1);  // site 2: the count goes down
    EXPECT_EQ(f1->get32(ab::kGrabCount), 1u);
    EXPECT_EQ(dga_draw_ungrab_buffer(s_.win, 1), 1);
    EXPECT_EQ(dga_draw_ungrab_buffer(s_.win, 1), 1);
    EXPECT_EQ(f1->get32(ab::kGrabCount), 0u);  // never below 0
    EXPECT_EQ(minors().size(), 2u);
    EXPECT_EQ(dga_draw_ungrab_buffer(s_.win, 2), 0);  // no file named
    EXPECT_EQ(dga_draw_ungrab_buffer(s_.win, 5), 0);
    EXPECT_EQ(dgatest::mappedCount(f0->path()), 0);
    EXPECT_EQ(dgatest::mappedCount(f1->path()), 0);
    // A buffer the record holds is left alone.
    f1->set32(ab::kGrabCount, 1);
    ASSERT_NE(dga_draw_grab_buffer(s_.win, 1, 0), nullptr);
    EXPECT_EQ(dga_draw_ungrab_buffer(s_.win, 1), 0);
    EXPECT_EQ(f1->get32(ab::kGrabCount), 2u);
    EXPECT_EQ(dgatest::mappedCount(f1->path()), 1);
}

TEST_F(DgaAncillary, SwapCounter) {
    static int calls;
    calls = 0;
    auto count = [](DgaRecordHead*) { calls++; };
    // Without a kind-4 buffer named, or without the swap flag, nothing is counted.
    dga_draw_buffer_swap(s_.win, count);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(s_.page->get32(ab::kSwapCounter), 0u);
    auto f4 = buffer(4, BufferSpec{});
    dga_draw_buffer_swap(s_.win, nullptr);
    EXPECT_EQ(s_.page->get32(ab::kSwapCounter), 0u);
    s_.page->add32(ab::kSwapCounter, 1);
    EXPECT_EQ(dga_draw_swap_check(s_.win), 0);

    s_.page->set32(ab::kSwapFlag, 1);
    EXPECT_EQ(dga_draw_swap_check(s_.win), 1);  // 1 against the 0 recorded
    EXPECT_EQ(dga_draw_swap_check(s_.win), 0);
    dga_draw_buffer_swap(s_.win, count);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(s_.page->get32(ab::kSwapCounter), 2u);
    EXPECT_EQ(dga_draw_swap_check(s_.win), 0);  // this client's own swap
    s_.page->add32(ab::kSwapCounter, 1);
    EXPECT_EQ(dga_draw_swap_check(s_.win), 1);
}

}  // namespace
