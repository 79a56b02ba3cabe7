// Another program's data on its way through a pipe, as a Wayland client is given the clipboard or
// a drop: taken whole however it comes, as long as it keeps the pace; an owner that stays silent
// or trickles is given up.
#include "toolkit/qt/wayland_offer.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <unistd.h>

namespace {

// What the owner writes, piece after piece, each after its wait.
struct Piece {
    int waitMs;
    std::size_t bytes;
};

} // namespace

Q_DECLARE_METATYPE(std::vector<Piece>)

class WaylandTransferTest : public QObject {
    Q_OBJECT

private slots:
    void ownerIsReadToItsEndOrGivenUp_data();
    void ownerIsReadToItsEndOrGivenUp();
};

void WaylandTransferTest::ownerIsReadToItsEndOrGivenUp_data() {
    QTest::addColumn<std::vector<Piece>>("pieces");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("taken");

    QTest::newRow("nothing, closed at once") << std::vector<Piece>{} << true << true;
    QTest::newRow("one piece") << std::vector<Piece>{{0, 100}} << true << true;
    QTest::newRow("a first piece after most of a second")
        << std::vector<Piece>{{800, 100}} << true << true;
    // 256 KiB a second, for three seconds.
    QTest::newRow("steady pieces past the wait")
        << std::vector<Piece>(12, Piece{250, 64 * 1024}) << true << true;
    QTest::newRow("silent") << std::vector<Piece>{} << false << false;
    QTest::newRow("a first piece, then nothing") << std::vector<Piece>{{0, 4096}} << false << false;
    QTest::newRow("a byte every half second")
        << std::vector<Piece>(10, Piece{500, 1}) << true << false;
    QTest::newRow("pieces that slow below the pace")
        << std::vector<Piece>{{0, 64 * 1024}, {700, 8 * 1024}, {700, 8 * 1024}, {700, 1024},
                              {700, 1024},    {700, 1024},     {700, 1024}}
        << true << false;
}

void WaylandTransferTest::ownerIsReadToItsEndOrGivenUp() {
    QFETCH(std::vector<Piece>, pieces);
    QFETCH(bool, closes);
    QFETCH(bool, taken);

    // An owner given up writes on into a closed pipe, and is told so.
    ::signal(SIGPIPE, SIG_IGN);
    int ends[2];
    QVERIFY(::pipe(ends) == 0);
    std::size_t given = 0;
    std::atomic<bool> readerDone{false};
    std::thread owner([&] {
        for (const Piece& piece : pieces) {
            std::this_thread::sleep_for(std::chrono::milliseconds(piece.waitMs));
            const std::string bytes(piece.bytes, 'x');
            if (::write(ends[1], bytes.data(), bytes.size()) != ssize_t(bytes.size()))
                break;
            given += bytes.size();
        }
        while (!closes && !readerDone.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::close(ends[1]);
    });
    const std::atomic<bool> abandoned{false};
    const ClipboardContent content = WaylandTransfer(ends[0], "image/png").read(abandoned);
    readerDone = true;
    owner.join();

    if (taken) {
        QCOMPARE(content.kind, ClipboardContent::Kind::Bytes);
        QCOMPARE(content.mimeType, std::string("image/png"));
        QCOMPARE(content.bytes.size(), given);
    } else {
        QCOMPARE(content.kind, ClipboardContent::Kind::Silent);
    }
}

QTEST_GUILESS_MAIN(WaylandTransferTest)

#include "wayland_transfer_test.moc"
