// docs/protocol.md lists every remote method, what the built ones answer and the layouts of the
// packets they answer, between two markers, as the contract declares them: this test fails when
// the two differ, and rewrites the section when NFE_WRITE_PROTOCOL_DOC is set.

#include "contract/answers.h"
#include "contract/closing_packets.h"
#include "contract/layouts.h"
#include "contract/methods.h"

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>
#include <set>

using namespace nfe;

namespace {

const QString kBegin = QStringLiteral("<!-- generated from the contract: begin -->\n");
const QString kEnd = QStringLiteral("<!-- generated from the contract: end -->\n");

QString text(std::string_view s) {
    return contract::toQString(s);
}

QString quoted(const QString& s) {
    return QLatin1Char('`') + s + QLatin1Char('`');
}

QString fieldText(const data::FieldDesc& f) {
    switch (f.kind) {
    case data::FieldKind::String:
        return quoted(f.name) + QStringLiteral(" S") + QString::number(f.size);
    case data::FieldKind::Float:
        return quoted(f.name) + QStringLiteral(" F");
    case data::FieldKind::Integer:
        return quoted(f.name) + QStringLiteral(" I");
    case data::FieldKind::Boolean:
        return quoted(f.name) + QStringLiteral(" B");
    case data::FieldKind::DateTime:
        return quoted(f.name) + QStringLiteral(" D");
    }
    return quoted(f.name);
}

// Words broken into lines of at most 100 characters, so the file stays readable as text.
QString wrapped(const QStringList& words) {
    QString out, line;
    for (const QString& word : words) {
        if (!line.isEmpty() && line.size() + 1 + word.size() > 100) {
            out += line + QLatin1Char('\n');
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    return out + line + QLatin1Char('\n');
}

QString wrapped(const QString& text) {
    return wrapped(text.split(QLatin1Char(' '), Qt::SkipEmptyParts));
}

QString answerText(const contract::RemoteMethod& m) {
    if (m.state == contract::State::Planned)
        return QStringLiteral("code 6");
    const contract::MethodAnswer* a = contract::findAnswer(m.module, m.name);
    if (!a)
        return QStringLiteral("?");
    if (a->layout.empty())
        return text(a->result);
    return QStringLiteral("packet ") + quoted(text(a->layout)) +
           (a->result.empty() ? QString() : QStringLiteral(", ") + text(a->result));
}

QString methodRow(const contract::RemoteMethod& m) {
    QStringList signatures;
    for (const QString& s : text(m.signatures).split(QLatin1Char('/')))
        signatures << (s.trimmed().isEmpty() ? QStringLiteral("none") : quoted(s.trimmed()));
    return QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 |\n")
        .arg(quoted(text(m.name)), signatures.join(QStringLiteral(" / ")),
             m.access == contract::Access::Write ? QStringLiteral("write") : QStringLiteral("read"),
             m.branchArg < 0 ? QString() : QString::number(m.branchArg),
             m.state == contract::State::Built ? QStringLiteral("built")
                                               : QStringLiteral("planned"),
             answerText(m));
}

QString generatedSection() {
    QStringList modules;
    int built = 0;
    for (const contract::RemoteMethod& m : contract::allMethods()) {
        if (!modules.contains(text(m.module)))
            modules << text(m.module);
        built += m.state == contract::State::Built ? 1 : 0;
    }
    QString out = kBegin + QStringLiteral("\n## Methods of the data modules\n\n");
    out += wrapped(QStringLiteral(
        "This section is generated from the contract (`contract/methods.h`, "
        "`contract/answers.cpp`, `contract/layouts.cpp`); do not edit it by hand. The test "
        "`ProtocolDocument.ListsTheContract` fails when it differs from the contract; "
        "`NFE_WRITE_PROTOCOL_DOC=1 ctest --preset default -R ProtocolDocument` writes it again."));
    out += QLatin1Char('\n');
    out += wrapped(QStringLiteral(
        "Columns: the arguments in the letters of \"Argument kinds\" (`&` by reference; \" / \" "
        "separates two signatures, either accepted; `none`: no argument); read or write (a write "
        "is one read-write transaction and its answer is kept under its request id); the "
        "argument, from 0, naming the branch the session's operator must work at (checked before "
        "the method runs); built, or planned (answered code 6 after the checks); and what a "
        "built method answers: a value by its kind letter, or a packet in one of the layouts "
        "listed under \"Packet layouts\"."));
    out += QStringLiteral("\nBuilt: %1 of the %2 methods.\n")
               .arg(built)
               .arg(contract::allMethods().size());
    for (const QString& module : modules) {
        out += QStringLiteral("\n### %1\n\n").arg(quoted(module));
        out += QStringLiteral("| method | arguments | access | branch | state | answer |\n"
                              "|---|---|---|---|---|---|\n");
        for (const contract::RemoteMethod& m : contract::allMethods())
            if (text(m.module) == module)
                out += methodRow(m);
    }
    out += QStringLiteral("\n### Packets of `FechaNotaFiscal`\n\n");
    out += wrapped(QStringLiteral(
        "The closing's packet arguments, numbered from 1 as in \"Closing an invoice\": the "
        "layout each packet is in, whether it carries the dataset's whole content or only its "
        "changes, and the fields every row must carry with a value (rows of whole content that "
        "are deleted or marked `IDDELETE` \"S\" excepted). A field outside the layout, of "
        "another kind (an integer passes for a float) or with a text longer than its size, and "
        "a row without a value in a field of the last column, are refused with code 7 naming "
        "the argument and the field; nothing is dropped unread. The layout's other fields may "
        "be left out of a packet: a row then has no value for them, except that an altered "
        "header keeps the stored values of the fields it leaves out."));
    out += QStringLiteral("\n| argument | holds | layout | content | every row carries |\n"
                          "|---|---|---|---|---|\n");
    for (const contract::closing::PacketArgument& a : contract::closing::packetArguments()) {
        QStringList required;
        for (const QString& f : text(a.required).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            required << quoted(f);
        out += QStringLiteral("| %1 | %2 | %3 | %4 | %5 |\n")
                   .arg(QString::number(a.position), text(a.holds), quoted(text(a.layout)),
                        a.wholeData ? QStringLiteral("whole data") : QStringLiteral("changes"),
                        required.join(QStringLiteral(", ")));
    }
    out += QStringLiteral("\n## Packet layouts\n\n");
    out += wrapped(QStringLiteral(
        "The fields of each packet a built method answers or takes, in order, with their kinds: "
        "`S` and "
        "the size a String (kind 1; size 0 sets no maximum), `F` a Float (2), `I` an Integer "
        "(3), `B` a Boolean (4), `D` a DateTime (5). A name starting `cds` is the name of the "
        "entry screen's dataset that holds the packet."));
    for (const contract::layouts::NamedLayout& layout : contract::layouts::allLayouts()) {
        // A field's name and kind stay on one line.
        QStringList fields;
        for (const data::FieldDesc& f : layout.fields())
            fields << fieldText(f) + QLatin1Char(',');
        fields.last().chop(1);
        out += QStringLiteral("\n### %1\n\n").arg(quoted(text(layout.name))) + wrapped(fields);
    }
    return out + QLatin1Char('\n') + kEnd;
}

} // namespace

TEST(ProtocolDocument, EveryBuiltMethodSaysWhatItAnswersAndNoPlannedOneDoes) {
    std::set<std::string_view> layouts;
    for (const contract::layouts::NamedLayout& l : contract::layouts::allLayouts())
        layouts.insert(l.name);
    for (const contract::closing::PacketArgument& a : contract::closing::packetArguments())
        EXPECT_TRUE(layouts.count(a.layout)) << a.layout;
    size_t built = 0;
    for (const contract::RemoteMethod& m : contract::allMethods()) {
        SCOPED_TRACE(std::string(m.name));
        const contract::MethodAnswer* a = contract::findAnswer(m.module, m.name);
        EXPECT_EQ(a != nullptr, m.state == contract::State::Built);
        built += m.state == contract::State::Built ? 1 : 0;
        if (a && !a->layout.empty())
            EXPECT_TRUE(layouts.count(a->layout)) << a->layout;
    }
    EXPECT_EQ(contract::allAnswers().size(), built) << "an answer for a method the contract lacks";
}

TEST(ProtocolDocument, ListsTheContract) {
    const QString path = QStringLiteral(NFE_SOURCE_DIR "/docs/protocol.md");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QString document = QString::fromUtf8(file.readAll());
    file.close();
    const qsizetype begin = document.indexOf(kBegin), end = document.indexOf(kEnd);
    ASSERT_TRUE(begin >= 0 && end > begin) << "the markers of the generated section are missing";
    const QString current = document.mid(begin, end + kEnd.size() - begin);
    const QString expected = generatedSection();
    if (current != expected && qEnvironmentVariableIsSet("NFE_WRITE_PROTOCOL_DOC")) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QString(document).replace(begin, current.size(), expected).toUtf8());
        return;
    }
    // The first line that differs says more than two whole sections printed one after the other.
    const QStringList have = current.split(QLatin1Char('\n')),
                      want = expected.split(QLatin1Char('\n'));
    qsizetype line = 0;
    while (line < have.size() && line < want.size() && have[line] == want[line])
        ++line;
    EXPECT_TRUE(current == expected)
        << "docs/protocol.md differs from the contract at line " << line + 1
        << " of its generated section:\n  file:     " << have.value(line).toStdString()
        << "\n  contract: " << want.value(line).toStdString()
        << "\nWrite it again with NFE_WRITE_PROTOCOL_DOC=1 ctest --preset default -R "
           "ProtocolDocument";
}
