/*
 * Checks that encodePacket and decodePacket form a lossless pair for DataPacket values, and that
 * encodePacket refuses the packets the contract forbids. The helpers build a packet of one field
 * and one inserted row, send it through an encode and then a decode, and read back its single
 * value. Round-trip tests compare whole packets with operator==, then check what equality alone
 * cannot show: the decoded variant's type, the sign of zero, null versus empty text, and the time
 * basis of date-times. The refusal test expects each bad packet to throw PacketError whose message
 * starts with a fixed prefix and contains a fragment naming the problem.
 */
#include "platform/data/packet.h"
#include "tests/platform/data/packet_samples.h"

#include <QDateTime>
#include <QTimeZone>
#include <cmath>
#include <gmock/gmock.h>
#include <limits>

using namespace nfe::data;
using namespace nfe::data::samples;

namespace {

// Encodes and immediately decodes, so a loss or change in either direction shows up as a
// difference from the input.
DataPacket roundTrip(const DataPacket& packet) {
    return decodePacket(encodePacket(packet));
}

// The single row is Inserted and its originals stay empty, which is what an inserted row requires
// (see the refusal cases).
DataPacket oneValue(FieldDesc field, QVariant value) {
    DataPacket p;
    p.fields = {std::move(field)};
    p.rows = {{RowState::Inserted, {std::move(value)}, {}}};
    return p;
}

// Every packet built by oneValue has exactly one row with one value, so this reads that value.
QVariant onlyValue(const DataPacket& p) {
    return p.rows.at(0).values.at(0);
}

} // namespace

// The indices below rely on the invoiceItems sample: its field order matches typeOf, row 1 carries
// an empty string and -0.0, and row 2 carries a null in field 1.
TEST(PacketRoundTrip, KeepsEveryKindStateNullAndExtreme) {
    const DataPacket sent = invoiceItems();
    const DataPacket got = roundTrip(sent);
    EXPECT_EQ(got, sent);

    // Equality of variants converts between types; the decoded ones must be the contract's types.
    const QMetaType::Type typeOf[] = {QMetaType::QString,  QMetaType::QString, QMetaType::Double,
                                      QMetaType::LongLong, QMetaType::Bool,    QMetaType::QDateTime,
                                      QMetaType::QDateTime};
    for (const PacketRow& row : got.rows) {
        for (qsizetype i = 0; i < row.values.size(); ++i) {
            // A null arrives as an invalid variant with no type, so only valid values are checked
            // against typeOf.
            if (row.values[i].isValid()) {
                EXPECT_EQ(row.values[i].typeId(), typeOf[i]) << got.fields[i].name.toStdString();
            }
        }
    }
    // -0.0 compares equal to 0.0, so only signbit shows whether the sign survived.
    EXPECT_TRUE(std::signbit(got.rows[1].values[2].toDouble())) << "-0.0 keeps its sign";
    EXPECT_TRUE(got.rows[1].values[1].toString().isEmpty());
    EXPECT_TRUE(got.rows[1].values[1].isValid()) << "an empty string is not null";
    EXPECT_FALSE(got.rows[2].values[1].isValid());
}

TEST(PacketRoundTrip, EmptyPacketsAndRowsWithoutFields) {
    EXPECT_EQ(roundTrip(DataPacket{}), DataPacket{});
    EXPECT_EQ(roundTrip(emptyResult()), emptyResult());
    DataPacket noFields;
    // With no fields, zero values and zero originals meet the per-field counts, so even a Modified
    // row without originals must encode.
    noFields.rows = {{RowState::Deleted, {}, {}}, {RowState::Modified, {}, {}}};
    EXPECT_EQ(roundTrip(noFields), noFields);
}

TEST(PacketRoundTrip, StringSizeCountsCharactersNotBytes) {
    // Three characters, eleven UTF-8 bytes and four UTF-16 units: fits a field of size 3.
    const QVariant text = QString::fromUtf8("ç😀ã");
    // If the length were measured in UTF-16 units, the emoji's surrogate pair would make 4 and the
    // encode would throw for a size of 3.
    EXPECT_EQ(onlyValue(roundTrip(oneValue({"X", FieldKind::String, 3}, text))), text);
    // A leading byte order mark is text like any other, not a marker to drop.
    const QVariant bom = QString::fromUtf8("\xEF\xBB\xBF"
                                           "abc");
    EXPECT_EQ(onlyValue(roundTrip(oneValue({"X", FieldKind::String, 4}, bom))), bom);
    // Size 0 sets no maximum.
    const QVariant longText = QString(70'000, QChar(u'é'));
    EXPECT_EQ(onlyValue(roundTrip(oneValue({"X", FieldKind::String, 0}, longText))), longText);
}

TEST(PacketRoundTrip, DateTimesKeepTheirMillisecondAndTimeBasis) {
    const QDateTime local(QDate(2026, 12, 12), QTime(23, 59, 59, 7), Qt::LocalTime);
    const QDateTime universal(QDate(1900, 2, 28), QTime(0, 0, 0, 1), Qt::UTC);
    // One millisecond before the epoch, which is 23:59:59.999 on the previous day: a negative
    // instant with a non-zero millisecond.
    const QDateTime beforeEpoch = QDateTime::fromMSecsSinceEpoch(-1, Qt::UTC);
    for (const QDateTime& sent : {local, universal, beforeEpoch}) {
        const QDateTime got =
            onlyValue(roundTrip(oneValue({"D", FieldKind::DateTime, 0}, sent))).toDateTime();
        // QDateTime equality compares instants, so a local value arriving as UTC for the same
        // instant would still compare equal; hence the spec, date and time are compared
        // separately.
        EXPECT_EQ(got.timeSpec(), sent.timeSpec());
        EXPECT_EQ(got.date(), sent.date());
        EXPECT_EQ(got.time(), sent.time());
    }
    // A fixed offset travels as its instant and arrives in UTC.
    const QDateTime offset(QDate(2026, 1, 2), QTime(21, 30, 0, 250), QTimeZone(-3 * 3600));
    const QDateTime got =
        onlyValue(roundTrip(oneValue({"D", FieldKind::DateTime, 0}, offset))).toDateTime();
    EXPECT_EQ(got.timeSpec(), Qt::UTC);
    // Only the instant is kept: 21:30:00.250 at -03:00 arrives as 00:30:00.250 UTC on the next
    // day.
    EXPECT_EQ(got.toMSecsSinceEpoch(), offset.toMSecsSinceEpoch());
    // Many rows repeating a few dates among many distinct ones: each arrives as itself.
    DataPacket many;
    many.fields = {{"D", FieldKind::DateTime, 0}};
    // Every third row (i % 3 == 0) repeats local exactly, 100 rows in all, while the others add i
    // * 3607 seconds, which differs for each i, so repeats and distinct values interleave.
    for (int i = 0; i < 300; ++i)
        many.rows.append({RowState::Unchanged, {local.addSecs(i % 3 == 0 ? 0 : i * 3607)}, {}});
    EXPECT_EQ(roundTrip(many), many);
    // An invalid date-time is how an empty date often reaches a dataset: it travels as null.
    EXPECT_FALSE(
        onlyValue(roundTrip(oneValue({"D", FieldKind::DateTime, 0}, QDateTime()))).isValid());
}

TEST(PacketRoundTrip, NarrowNumericTypesArriveWidened) {
    const DataPacket got = roundTrip(oneValue({"N", FieldKind::Integer, 0}, 42));
    // An int and a float come back as LongLong and Double; QVariant equality would hide that
    // widening, so the type ids are checked.
    EXPECT_EQ(onlyValue(got).typeId(), QMetaType::LongLong);
    EXPECT_EQ(onlyValue(got).toLongLong(), 42);
    EXPECT_EQ(onlyValue(roundTrip(oneValue({"F", FieldKind::Float, 0}, 1.5f))).typeId(),
              QMetaType::Double);
}

// Each case is a packet the encoder must refuse. Messages are in Portuguese and matched by
// substring, so only the prefix and the named detail are fixed by this test.
TEST(PacketEncode, RefusesWhatTheDecoderWouldRefuse) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        DataPacket packet;
        const char* fragment;
    };
    DataPacket shortRow = oneValue({"A", FieldKind::String, 5}, text("x"));
    // Two fields, but the row still holds one value.
    shortRow.fields.append({"B", FieldKind::Integer, 0});
    DataPacket insertedWithOriginals = oneValue({"A", FieldKind::String, 5}, text("x"));
    // An inserted row must not carry original values.
    insertedWithOriginals.rows[0].original = {text("y")};
    DataPacket modifiedWithout = oneValue({"A", FieldKind::String, 5}, text("x"));
    // A Modified row needs one original per field, and oneValue leaves them empty.
    modifiedWithout.rows[0].state = RowState::Modified;
    DataPacket duplicate = emptyResult();
    // The expected message shows that emptyResult already has a field named cdforneced, so this
    // appended field repeats that name.
    duplicate.fields.append({"cdforneced", FieldKind::Integer, 0});
    const Case cases[] = {
        {"value count", shortRow, "linha 1, 1 valores para 2 campos"},
        {"originals on an insert", insertedWithOriginals, "valores originais numa linha inserida"},
        {"modified without originals", modifiedWithout, "0 valores originais para 1 campos"},
        {"text too long", oneValue({"A", FieldKind::String, 2}, text("abc")),
         "campo A: texto de 3 caracteres excede o tamanho 2"},
        {"lone surrogate", oneValue({"A", FieldKind::String, 5}, QString(QChar(0xD800))),
         "UTF-16 inválido"},
        {"integer in a text field", oneValue({"A", FieldKind::String, 2}, integer(1)),
         "valor do tipo qlonglong num campo texto"},
        {"text in an integer field", oneValue({"N", FieldKind::Integer, 0}, text("1")),
         "num campo inteiro"},
        {"double in an integer field", oneValue({"N", FieldKind::Integer, 0}, 1.0),
         "num campo inteiro"},
        {"date in a date-time field", oneValue({"D", FieldKind::DateTime, 0}, QDate(2026, 1, 1)),
         "QDate num campo data e hora"},
        {"NaN", oneValue({"F", FieldKind::Float, 0}, nan), "não finito"},
        {"infinity", oneValue({"F", FieldKind::Float, 0}, -inf), "não finito"},
        {"year 10000", oneValue({"D", FieldKind::DateTime, 0}, utc(10000, 1, 1, 0, 0, 0, 0)),
         "fora dos anos 1 a 9999"},
        {"uint64 above int64",
         oneValue({"N", FieldKind::Integer, 0}, QVariant::fromValue(quint64(1) << 63)),
         "acima do limite"},
        {"duplicate name", duplicate, "nome de campo repetido: cdforneced"},
        {"size on a float", oneValue({"F", FieldKind::Float, 8}, 1.0),
         "só campos texto têm tamanho"},
        {"nameless field", oneValue({"", FieldKind::Float, 0}, 1.0), "campo sem nome"},
        {"unknown state",
         [] {
             auto p = emptyResult();
             // RowState(9) names none of the enum's listed states; the row supplies two nulls for
             // the fields of emptyResult so that the state is what gets refused.
             p.rows = {{RowState(9), {QVariant(), QVariant()}, {}}};
             return p;
         }(),
         "estado de linha desconhecido 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reaching ADD_FAILURE means the encoder accepted the packet; an exception of any other
        // type escapes the loop and fails the test.
        try {
            encodePacket(c.packet);
            ADD_FAILURE() << "encoded";
        } catch (const PacketError& e) {
            EXPECT_THAT(e.what(), ::testing::StartsWith("pacote inválido: "));
            EXPECT_THAT(e.what(), ::testing::HasSubstr(c.fragment));
        }
    }
}
