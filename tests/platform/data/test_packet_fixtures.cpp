// Stored packets guard the layout: a change that would make old packets unreadable, or make us
// write different bytes for the same data, fails here.

#include "platform/data/packet.h"
#include "tests/platform/data/packet_samples.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace nfe::data;

namespace {

// NFE_SOURCE_DIR when ctest sets it; otherwise the build folder sits inside the source tree, so
// the fixtures are found by walking up from the test program.
QString fixtureDir() {
    const QString fromEnv = qEnvironmentVariable("NFE_SOURCE_DIR");
    if (!fromEnv.isEmpty())
        return fromEnv + "/tests/fixtures/packets";
    for (QDir dir(QCoreApplication::applicationDirPath()); !dir.isRoot(); dir.cdUp()) {
        if (dir.exists("tests/fixtures/packets"))
            return dir.filePath("tests/fixtures/packets");
    }
    return {};
}

QByteArray stored(const char* name) {
    const QString path = fixtureDir() + "/" + name;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "cannot read " << path.toStdString();
    return file.readAll();
}

} // namespace

TEST(PacketFixtures, StoredPacketsDecodeAndEncodeUnchanged) {
    const struct {
        const char* file;
        DataPacket packet;
    } fixtures[] = {
        {"invoice_items.cbor", samples::invoiceItems()},
        {"empty_result.cbor", samples::emptyResult()},
        {"protocol_example.cbor", samples::protocolExample()},
    };
    for (const auto& f : fixtures) {
        SCOPED_TRACE(f.file);
        const QByteArray bytes = stored(f.file);
        EXPECT_EQ(decodePacket(bytes), f.packet);
        EXPECT_EQ(encodePacket(f.packet).toHex(' ').toStdString(), bytes.toHex(' ').toStdString());
    }
}
