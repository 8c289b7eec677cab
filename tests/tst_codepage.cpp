#include "codepage.h"
#include "configurationsave.h"
#include "documentwriter.h"
#include "fieldvalue.h"
#include "testutil.h"
#include "xmlcharacters.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>
#include <QXmlStreamReader>

using namespace orvanta;
using namespace orvanta::test;

class TestCodePage : public QObject
{
    Q_OBJECT

private slots:
    void matchesQtConverter();
    void everyByteThroughReadAndSave_data();
    void everyByteThroughReadAndSave();
    void charactersOutsideTheCodePage_data();
    void charactersOutsideTheCodePage();
    void xmlCharactersAsAStrictReaderTakesThem_data();
    void xmlCharactersAsAStrictReaderTakesThem();
    void valueFaults_data();
    void valueFaults();
    void utf8AsQtJudgesIt();
    void firstNonUtf8_data();
    void firstNonUtf8();
};

// Our table against Qt's converter, where Qt has one (it needs ICU; Qt for Windows has none).
void TestCodePage::matchesQtConverter()
{
    // The UTF-8 made straight from the bytes is Qt's UTF-8 of the same text, each byte among others.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b)).append('x');
    QCOMPARE(cp1251ToUtf8(all), fromCp1251(all).toUtf8());
    QStringDecoder decoder("windows-1251");
    QStringEncoder encoder("windows-1251");
    if (!decoder.isValid() || !encoder.isValid())
        QSKIP("this Qt has no converter for code page 1251 (built without ICU)");
    for (int b = 0; b < 256; ++b) {
        const QByteArray byte(1, char(b));
        const QString theirs = decoder.decode(byte);
        QVERIFY(!decoder.hasError());
        const QString ours = fromCp1251(byte);
        // Byte 98 is unassigned: a converter may give U+0098 or a replacement character.
        if (b == 0x98 && theirs == QString(QChar::ReplacementCharacter)) {
            QCOMPARE(ours, QString(QChar(0x0098)));
            continue;
        }
        QCOMPARE(ours, theirs);
        QCOMPARE(toCp1251(ours), QByteArray(encoder.encode(theirs)));
    }
}

void TestCodePage::everyByteThroughReadAndSave_data()
{
    QTest::addColumn<int>("byte");
    for (int b = 0; b < 256; ++b)
        QTest::addRow("%02X", b) << b;
}

// A name holding the byte, in the Additional section of a file read in code page 1251 and in
// UTF-16: it reads as one character, goes back to the byte, and a save writes the file unchanged.
void TestCodePage::everyByteThroughReadAndSave()
{
    QFETCH(int, byte);
    const char b = char(byte);
    const QByteArray escaped = b == '<' ? QByteArray("&lt;") : b == '&' ? QByteArray("&amp;")
                             : b == '>' ? QByteArray("&gt;") : QByteArray(1, b);
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<ZIRErire>VudaDov<POS1>\r\n"
                            "<P1>1</P1>\r\n</POS1>\r\n<POS2/>\r\n<POS3>\r\n<P1>N</P1>\r\n<P2>a";
    const QByteArray tail = "z</P2>\r\n</POS3>\r\n</ZIRErire>\r\n";
    const QByteArray file = head + escaped + tail;

    const QString shown = fromCp1251(QByteArray(1, b));
    QCOMPARE(shown.size(), 1);
    bool lossless = false;
    QCOMPARE(toCp1251(shown, &lossless), QByteArray(1, b));
    QVERIFY(lossless);

    const QByteArray utf16 = utf16WithMark(fromCp1251(file));

    for (const QByteArray &bytes : {file, utf16}) {
        const ConfigurationFile read = ConfigurationFile::fromBytes(bytes);
        QVERIFY(read.isReadable());
        if (b == '\0') {
            // A zero byte ends the text: the rest of the file is not there to read.
            QCOMPARE(read.text(), head);
            continue;
        }
        QVERIFY(!read.isCutShort());
        const SectionRows rows = read.listedFields(Section::Additional);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].name, QByteArray("a") + b + "z");
        QCOMPARE(buildConfiguration(Section::Additional, rows, read), file);
    }
}

void TestCodePage::charactersOutsideTheCodePage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("Latin letter with a caron") << QStringLiteral("a\u010Dz") << QByteArray("a?z");
    QTest::newRow("replacement character") << QStringLiteral("\uFFFD") << QByteArray("?");
    QTest::newRow("character outside the BMP, one '?'") << QStringLiteral("\U0001F600z") << QByteArray("?z");
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << QByteArray("?");
}

void TestCodePage::charactersOutsideTheCodePage()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    bool lossless = true;
    QCOMPARE(toCp1251(text, &lossless), expected);
    QVERIFY(!lossless);
    QVERIFY(!fitsCp1251(text));
}

void TestCodePage::xmlCharactersAsAStrictReaderTakesThem_data()
{
    everyByteThroughReadAndSave_data();
}

// Qt's own reader holds to XML 1.0's characters: what it refuses in a value, we refuse to write.
void TestCodePage::xmlCharactersAsAStrictReaderTakesThem()
{
    QFETCH(int, byte);
    const QByteArray value = QByteArray("a") + char(byte) + "z";
    const QString text = fromCp1251(value);
    QXmlStreamReader reader(QStringLiteral("<P2>%1</P2>").arg(text.toHtmlEscaped()).toUtf8());
    while (!reader.atEnd())
        reader.readNext();
    const bool taken = !reader.hasError();
    QCOMPARE(isXmlCharacterSafe(QByteArrayView(value)), taken);
    QCOMPARE(isXmlCharacterSafe(QStringView(text)), taken);
    QCOMPARE(!storedValueFault(value), taken);
    if (!taken)
        QCOMPARE(storedValueFault(value).at, 1);
    QCOMPARE(valueFault(text).kind == ValueFault::ControlCharacter, !taken);
}

// What a value may hold: the first fault in the order the rule tells them, the character named
// as a person reads it (a pair of surrogates is one) with its place, the length measured against
// the limit given.
void TestCodePage::valueFaults_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<qsizetype>("maxLength");
    QTest::addColumn<int>("kind");
    QTest::addColumn<uint>("character");
    QTest::addColumn<qsizetype>("at");
    QTest::addColumn<qsizetype>("length");
    const QString many(32768, u'a');
    const int none = ValueFault::None;
    QTest::newRow("Cyrillic, TAB, CR, LF and DEL")
        << QStringLiteral("Имя\t\r\n\x7F") << kNameBoxLength << none << 0u << qsizetype(-1) << qsizetype(0);
    QTest::newRow("empty") << QString() << kNameBoxLength << none << 0u << qsizetype(-1) << qsizetype(0);
    QTest::newRow("a control character before the length")
        << QChar(0x01) + many << kNameBoxLength << int(ValueFault::ControlCharacter) << 0x01u << qsizetype(0) << qsizetype(0);
    QTest::newRow("the length before the code page")
        << many + QChar(0x6F22) << kNameBoxLength << int(ValueFault::TooLong) << 0u << qsizetype(-1) << qsizetype(32769);
    QTest::newRow("as long as the limit")
        << many.left(kNameBoxLength) << kNameBoxLength << none << 0u << qsizetype(-1) << qsizetype(0);
    QTest::newRow("any length") << many + many << kAnyLength << none << 0u << qsizetype(-1) << qsizetype(0);
    QTest::newRow("outside the code page, behind others that fit")
        << QStringLiteral("Имя漢") << kAnyLength << int(ValueFault::OutsideCodePage) << 0x6F22u << qsizetype(3) << qsizetype(0);
    QTest::newRow("beyond the BMP, one character")
        << QStringLiteral("a\U0001F600") << kAnyLength << int(ValueFault::OutsideCodePage) << 0x1F600u << qsizetype(1)
        << qsizetype(0);
    QTest::newRow("a lone surrogate")
        << QString(QChar(0xDC00)) << kAnyLength << int(ValueFault::OutsideCodePage) << 0xDC00u << qsizetype(0) << qsizetype(0);
}

void TestCodePage::valueFaults()
{
    QFETCH(QString, value);
    QFETCH(qsizetype, maxLength);
    QFETCH(int, kind);
    QFETCH(uint, character);
    QFETCH(qsizetype, at);
    QFETCH(qsizetype, length);
    const ValueFault fault = valueFault(value, maxLength);
    QCOMPARE(int(fault.kind), kind);
    QCOMPARE(uint(fault.character), character);
    QCOMPARE(fault.at, at);
    QCOMPARE(fault.length, length);
    if (kind == ValueFault::TooLong)
        QCOMPARE(fault.limit, maxLength);
}

// Every sequence of up to three bytes, and four-byte ones around each limit, is UTF-8 exactly
// where Qt's decoder gives it back unchanged (it replaces what is not by U+FFFD).
void TestCodePage::utf8AsQtJudgesIt()
{
    const auto of = [](std::initializer_list<int> values) {
        QByteArray bytes;
        for (int v : values)
            bytes.append(char(v));
        return bytes;
    };
    const auto agrees = [](const QByteArray &bytes) {
        // Behind a letter, since Qt drops a byte-order mark at the start.
        const QByteArray behind = 'a' + bytes;
        return (orvanta::firstNonUtf8(bytes) < 0) == (QString::fromUtf8(behind).toUtf8() == behind);
    };
    for (int a = 0; a < 256; ++a) {
        QVERIFY2(agrees(QByteArray(1, char(a))), qPrintable(QString::number(a, 16)));
        for (int b = 0; b < 256; ++b) {
            const QByteArray two = of({a, b});
            QVERIFY2(agrees(two), two.toHex().constData());
            if (a < 0xE0 || a > 0xEF)
                continue;
            for (int c = 0; c < 256; ++c) {
                const QByteArray three = of({a, b, c});
                QVERIFY2(agrees(three), three.toHex().constData());
            }
        }
    }
    for (int a = 0xF0; a <= 0xF7; ++a) {
        for (int b = 0; b < 256; ++b) {
            for (const int c : {0x80, 0xBF, 0x41}) {
                for (const int d : {0x80, 0xBF, 0x41}) {
                    const QByteArray four = of({a, b, c, d});
                    QVERIFY2(agrees(four), four.toHex().constData());
                }
            }
        }
    }
}

void TestCodePage::firstNonUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qsizetype>("at");
    QTest::newRow("empty") << QByteArray() << qsizetype(-1);
    QTest::newRow("ASCII and Cyrillic") << QByteArray("ab\xd0\x96") << qsizetype(-1);
    QTest::newRow("U+10FFFF is the last") << QByteArray("\xf4\x8f\xbf\xbf") << qsizetype(-1);
    QTest::newRow("at the lead of a sequence cut short") << QByteArray("ab\xe2\x82") << qsizetype(2);
    QTest::newRow("a lone continuation byte") << QByteArray("a\x80") << qsizetype(1);
    QTest::newRow("code page 1251 behind valid UTF-8") << QByteArray("\xd0\x96 \xd1\xf3") << qsizetype(3);
}

void TestCodePage::firstNonUtf8()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qsizetype, at);
    QCOMPARE(orvanta::firstNonUtf8(bytes), at);
}

QTEST_GUILESS_MAIN(TestCodePage)
#include "tst_codepage.moc"
