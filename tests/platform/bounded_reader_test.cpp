/*
 * Checks that input readers keep their memory bounded when a peer floods them. The first test
 * feeds a BoundedLines chunk by chunk. It checks that a line longer than the bound is dropped up
 * to its end mark, that the next line still arrives, and that the held bytes never pass the bound.
 * The second test opens each link in rows() against a FloodPeer sending 32 MiB. A 1 ms timer
 * samples what the link holds and whether it has reported the end. The test then checks the
 * reported text, the most held against the row's cap, and that the timer ran during the flood.
 */
#include "platform/bounded_reader.h"

#include "aprs/aprs_is_source.h"
#include "endpoints.h"
#include "rig_control/transport/kns_transport.h"
#include "rig_control/transport/rig_byte_tcp_transport.h"
#include "rig_control/transport/rigctld_transport.h"
#include "rig_control/transport/tci_websocket_transport.h"
#include "rotor_control/transport/rotor_byte_transport.h"
#include "support/flood_peer.h"
#include "support/loopback_line_peer.h"
#include "support/test_support.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

namespace bounded_reader_test {

TEST(BoundedLines, AnEndlessLineIsNeverHeldPastItsBoundAndTheNextLineArrives)
{
    struct Case {
        const char *why;
        QList<QByteArray> chunks;
        QList<QByteArray> expected;
    };
    const QByteArray bound(16, 'x');
    // With a 16-byte bound: sixteen x and a newline sit exactly at the bound and are kept.
    // Seventeen bytes before the newline are dropped. The third case sends 32 x in pieces of 10,
    // 10, 10 and 2, so the line passes 16 during the second piece and is discarded through the
    // CRLF. In the fourth, "abc" alone fits, but the 100-byte piece would make 103, so the whole
    // line goes.
    const QList<Case> cases = {
        {"a line of exactly the bound is kept", {bound + "\n"}, {bound}},
        {"a line one past the bound in one piece is dropped", {bound + "y\nnext\n"}, {"next"}},
        {"an endless line in small pieces is dropped up to its end mark",
         {"xxxxxxxxxx", "xxxxxxxxxx", "xxxxxxxxxx", "xx\r\nnext\n"}, {"next"}},
        {"a piece that starts a line past the bound is dropped before it is kept",
         {"abc", QByteArray(100, 'z'), "\nnext\n"}, {"next"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        BoundedLines lines(bound.size());
        QList<QByteArray> got;
        for (const QByteArray &chunk : c.chunks) {
            // Lines reach the callback without their end mark, as the expected lists ("next", not
            // "next\n") show.
            lines.take(chunk, [&](QByteArray line) {
                got << line;
                return true;
            });
            // Checked after every chunk, not only at the end, so a reader that held an overlong
            // line until its newline came would fail here.
            EXPECT_LE(lines.heldBytes(), bound.size());
        }
        EXPECT_EQ(got, c.expected);
        // Every case ends on a newline, so no partial line may remain once all chunks are taken.
        EXPECT_TRUE(lines.takeUnfinished().isEmpty());
    }
}

// One link under a flood: how it is opened, what it holds, and whether it
// has told of the end of the flood as its client expects.
struct Link {
    // owner keeps the transport or source alive for the whole row; held reports what it holds now;
    // loss gives the end report, or empty until one arrives.
    std::shared_ptr<QObject> owner;
    std::function<qsizetype()> held;
    std::function<QString()> loss;
};

// What a byte link holds: its unread bytes, and the largest chunk it handed
// on (a chunk waits whole in the event queue until its listener runs).
template <typename Transport>
Link byteLink(std::shared_ptr<Transport> transport, std::function<qsizetype()> unread)
{
    // Both counters live behind shared_ptr because the lambdas stored in the returned Link outlive
    // this function.
    auto errors = std::make_shared<QStringList>();
    auto largest = std::make_shared<qsizetype>(0);
    // The transport is the connection context, so these handlers go away with it.
    QObject::connect(transport.get(), &Transport::errors, transport.get(), [errors](const QString &e) { *errors << e; });
    QObject::connect(transport.get(), &Transport::bytes, transport.get(),
                     [largest](const QByteArray &chunk) { *largest = std::max(*largest, chunk.size()); });
    runTask(transport->connect());
    // held is the larger of the unread bytes and the biggest chunk ever emitted: 10 unread after
    // an earlier 64 KiB chunk reports 64 KiB. loss is the first error, or empty while there is
    // none.
    return {transport, [unread, largest] { return std::max(unread(), *largest); }, [errors] { return errors->value(0); }};
}

// A hamlib daemon's line link, with the first error it reports.
Link rigctldLink(quint16 port)
{
    // Unlike byteLink, only the daemon link's own buffer counts here; no emitted chunk is tracked.
    auto t = std::make_shared<RigctldTransport>(QStringLiteral("127.0.0.1"), port);
    auto errors = std::make_shared<QStringList>();
    QObject::connect(t.get(), &RigctldTransport::errors, t.get(), [errors](const QString &e) { *errors << e; });
    runTask(t->connect());
    return Link{t, [t] { return t->bufferedBytes(); }, [errors] { return errors->value(0); }};
}

struct Row {
    const char *name;
    FloodPeer::Flood flood;
    FloodPeer::Greeting greeting;
    std::function<Link(quint16)> open;
    // The most held may reach one read slice, plus one line at its maximum for the links that
    // split lines.
    qsizetype cap;
    QString loss;
    // The link refuses the flood and closes before the peer has sent it all.
    bool cutShort = false;
};

const QList<Row> &rows()
{
    using Flood = FloodPeer::Flood;
    using Greeting = FloodPeer::Greeting;
    // Static, so the table and its lambdas are built once and returned by reference to each
    // caller.
    static const QList<Row> kRows = {
        {"a hamlib daemon sending an endless line", Flood::endlessLine, Greeting::none,
         rigctldLink,
         bounded_reader::kSliceBytes + RigctldTransport::kMaxLineBytes, QStringLiteral("Rig connection closed.")},
        {"a hamlib daemon sending garbage", Flood::garbage, Greeting::none,
         rigctldLink,
         bounded_reader::kSliceBytes + RigctldTransport::kMaxLineBytes, QStringLiteral("Rig connection closed.")},
        {"a plain TCP radio link sending garbage", Flood::garbage, Greeting::none,
         [](quint16 port) {
             auto t = std::make_shared<RigByteTcpTransport>(QStringLiteral("127.0.0.1"), port);
             return byteLink(t, [t] { return t->bufferedBytes(); });
         },
         bounded_reader::kSliceBytes, QStringLiteral("Rig connection closed.")},
        {"a Kenwood network server flooding after the login", Flood::endlessLine, Greeting::kns,
         [](quint16 port) {
             auto t = std::make_shared<KnsTransport>(true, QStringLiteral("127.0.0.1"), port, QStringLiteral("op"),
                                                     QStringLiteral("pw"), KnsVariant::ts890);
             return byteLink(t, [t] { return t->bufferedBytes(); });
         },
         bounded_reader::kSliceBytes, QStringLiteral("Rig connection closed.")},
        {"a TCI server sending a text frame that never ends", Flood::endlessLine, Greeting::webSocket,
         [](quint16 port) {
             // The unread count is fixed at 0, so with a cap of 0 any bytes chunk emitted for the
             // unfinished frame fails the row.
             return byteLink(std::make_shared<TciWebSocketTransport>(QStringLiteral("127.0.0.1"), port),
                             [] { return qsizetype(0); });
         },
         0, TciWebSocketTransport::kClosed, true},
        {"a rotator's serial bridge sending garbage", Flood::garbage, Greeting::none,
         [](quint16 port) {
             auto t = std::make_shared<RotorByteTransport>(QStringLiteral("127.0.0.1"), port);
             return byteLink(t, [t] { return t->bufferedBytes(); });
         },
         bounded_reader::kSliceBytes, QStringLiteral("Rotator connection closed.")},
        {"an APRS-IS server sending an endless line", Flood::endlessLine, Greeting::none,
         [](quint16 port) {
             // The source takes no address argument; it is pointed at the peer by changing the
             // shared Endpoints before it opens.
             Endpoints endpoints = Endpoints::current();
             endpoints.aprsIsHost = QStringLiteral("127.0.0.1");
             endpoints.aprsIsPort = port;
             Endpoints::set(endpoints);
             auto source = std::make_shared<AprsIsSource>();
             runTask(source->open(QStringLiteral("N0CALL"), QString()));
             // A server that closes is tried again silently first.
             return Link{source, [source] { return source->bufferedBytes(); },
                         [source] { return source->silentReconnects() > 0 ? QStringLiteral("reconnecting") : QString(); }};
         },
         bounded_reader::kSliceBytes + AprsIsSource::maxLineBytes, QStringLiteral("reconnecting")},
    };
    return kRows;
}

TEST(BoundedReader, EveryLinkStaysResponsiveUnderAFloodHoldsNoMoreThanItsCapAndReportsTheEnd)
{
    for (const Row &row : rows()) {
        SCOPED_TRACE(row.name);
        const qint64 total = 32 * 1024 * 1024;
        FloodPeer peer(row.flood, row.greeting, total);
        const Link link = row.open(peer.port());
        ASSERT_TRUE(link.owner);

        // A timer on the link's thread; a link that read the flood in one go
        // would hold it back until the end.
        int beatsDuringFlood = 0;
        qsizetype mostHeld = 0;
        QTimer heartbeat;
        // Captures by reference; the timer is a local of the loop body, so it stops before these
        // locals go.
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            mostHeld = std::max(mostHeld, link.held());
            // The link reads the flood until it reports the end (the peer's
            // close comes behind the last of its bytes).
            if (peer.sentBytes() > 0 && link.loss().isEmpty())
                ++beatsDuringFlood;
        });
        heartbeat.setTimerType(Qt::PreciseTimer);
        // A precise 1 ms period gives many chances to fire while the flood is read.
        heartbeat.start(1);

        // Waits up to 30 s for the link to report the end of the flood.
        EXPECT_TRUE(LoopbackLinePeer::waitUntil([&] { return !link.loss().isEmpty(); }, 30000));
        EXPECT_EQ(link.loss(), row.loss);
        // A link that refuses the flood closes early, so the check is that the peer could not send
        // everything. Otherwise, two or more beats while bytes flowed show that the event loop
        // kept running during the flood.
        if (row.cutShort)
            EXPECT_LT(peer.sentBytes(), total);
        else
            EXPECT_GE(beatsDuringFlood, 2);
        // The largest sample taken by the heartbeat must stay within the row's cap.
        EXPECT_LE(mostHeld, row.cap);
    }
}

} // namespace bounded_reader_test

} // namespace
