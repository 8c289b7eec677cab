// The alignment under diff and --dry-run, against a plain dynamic-programming LCS on random
// sequences with many repeats, where a wrong split or a missed match shows.

#include "rowalignment.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

using namespace orvanta;

namespace {

qsizetype lcsLength(const std::vector<int> &a, const std::vector<int> &b)
{
    std::vector<qsizetype> row(b.size() + 1, 0), previous(b.size() + 1, 0);
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j)
            row[j] = a[i - 1] == b[j - 1] ? previous[j - 1] + 1 : std::max(previous[j], row[j - 1]);
        std::swap(row, previous);
    }
    return previous[b.size()];
}

std::vector<int> randomSequence(QRandomGenerator &random, int maxLength, int alphabet)
{
    std::vector<int> out(size_t(random.bounded(maxLength + 1)));
    for (int &v : out)
        v = random.bounded(alphabet);
    return out;
}

SectionRows rowsOf(const std::vector<int> &values)
{
    SectionRows rows;
    for (const int v : values) {
        FieldRow row;
        row.dataCode = "C" + QByteArray::number(v % 3); // few codes: many duplicated ones
        row.name = QByteArray::number(v);
        rows.append(row);
    }
    return rows;
}

} // namespace

class TestRowAlignment : public QObject
{
    Q_OBJECT

private slots:
    void longestCommonSubsequence_data();
    void longestCommonSubsequence();
    void endsMatchedAsTheBisectionWould_data();
    void endsMatchedAsTheBisectionWould();
    void everyRowOnce();
    void largeFilesFewChanges();
};

void TestRowAlignment::longestCommonSubsequence_data()
{
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<int>("alphabet");
    QTest::newRow("short, two values") << 8 << 2;
    QTest::newRow("short, four values") << 12 << 4;
    QTest::newRow("longer, few values") << 60 << 3;
    QTest::newRow("longer, many values") << 80 << 40;
}

// The matches are equal, ascending in both, and as many as a longest common subsequence has.
void TestRowAlignment::longestCommonSubsequence()
{
    QFETCH(int, maxLength);
    QFETCH(int, alphabet);
    QRandomGenerator random(quint32(maxLength * 31 + alphabet));
    for (int round = 0; round < 400; ++round) {
        const std::vector<int> a = randomSequence(random, maxLength, alphabet);
        const std::vector<int> b = randomSequence(random, maxLength, alphabet);
        const auto matches = orvanta::longestCommonSubsequence(a, b);
        QCOMPARE(qsizetype(matches.size()), lcsLength(a, b));
        for (size_t k = 0; k < matches.size(); ++k) {
            QCOMPARE(a[size_t(matches[k].first)], b[size_t(matches[k].second)]);
            if (k > 0) {
                QVERIFY(matches[k].first > matches[k - 1].first);
                QVERIFY(matches[k].second > matches[k - 1].second);
            }
        }
    }
}

// Equal rows at both ends are matched without the bisection: the rows that stay must be those
// the bisection of the whole sections picks, where an end's row could also pair with one further
// in (a repeated value next to the common start or end).
void TestRowAlignment::endsMatchedAsTheBisectionWould_data()
{
    QTest::addColumn<int>("prefix");
    QTest::addColumn<int>("suffix");
    QTest::addColumn<int>("middle"); // the longest middle part of each side
    QTest::newRow("nothing in common at the ends") << 0 << 0 << 20;
    QTest::newRow("common start") << 5 << 0 << 20;
    QTest::newRow("common end") << 0 << 5 << 20;
    QTest::newRow("both ends") << 4 << 6 << 20;
    QTest::newRow("one side all ends") << 3 << 3 << 0;
    QTest::newRow("the same rows, or one side a part of the other") << 8 << 8 << 3;
}

void TestRowAlignment::endsMatchedAsTheBisectionWould()
{
    QFETCH(int, prefix);
    QFETCH(int, suffix);
    QFETCH(int, middle);
    QRandomGenerator random(quint32(prefix * 97 + suffix * 13 + middle));
    for (int round = 0; round < 300; ++round) {
        // Few values, so that a middle row often equals an end's.
        const std::vector<int> start = randomSequence(random, prefix, 3), end = randomSequence(random, suffix, 3);
        const std::vector<int> middleA = randomSequence(random, middle, 4), middleB = randomSequence(random, middle, 4);
        std::vector<int> va = start, vb = start;
        va.insert(va.end(), middleA.begin(), middleA.end());
        vb.insert(vb.end(), middleB.begin(), middleB.end());
        va.insert(va.end(), end.begin(), end.end());
        vb.insert(vb.end(), end.begin(), end.end());
        std::vector<char> staysA(va.size(), 0), staysB(vb.size(), 0);
        for (const auto &match : orvanta::longestCommonSubsequence(va, vb)) {
            staysA[size_t(match.first)] = 1;
            staysB[size_t(match.second)] = 1;
        }
        std::vector<char> toldA(va.size(), 0), toldB(vb.size(), 0);
        for (const RowChange &c : alignRows(rowsOf(va), rowsOf(vb))) {
            if (c.from >= 0)
                toldA[size_t(c.from)] = 1;
            if (c.to >= 0)
                toldB[size_t(c.to)] = 1;
        }
        for (size_t i = 0; i < va.size(); ++i)
            QCOMPARE(bool(staysA[i]), !toldA[i]);
        for (size_t j = 0; j < vb.size(); ++j)
            QCOMPARE(bool(staysB[j]), !toldB[j]);
    }
}

// Each row of each side is told once at most; what is not told stayed, and as many stayed as a
// longest common subsequence has; a move keeps its content, a change keeps it not.
void TestRowAlignment::everyRowOnce()
{
    QRandomGenerator random(7);
    for (int round = 0; round < 400; ++round) {
        const std::vector<int> va = randomSequence(random, 30, 6);
        const std::vector<int> vb = randomSequence(random, 30, 6);
        const SectionRows a = rowsOf(va), b = rowsOf(vb);
        const QVector<RowChange> changes = alignRows(a, b);
        std::vector<int> toldA(size_t(a.size()), 0), toldB(size_t(b.size()), 0);
        qsizetype lastTo = -1;
        for (const RowChange &c : changes) {
            if (c.from >= 0)
                ++toldA[size_t(c.from)];
            if (c.to >= 0) {
                ++toldB[size_t(c.to)];
                QVERIFY(c.to > lastTo); // in the order of b
                lastTo = c.to;
            }
            QCOMPARE(c.from >= 0, c.kind != RowChange::Added);
            QCOMPARE(c.to >= 0, c.kind != RowChange::Removed);
            if (c.kind == RowChange::Moved)
                QCOMPARE(a.at(c.from), b.at(c.to));
            if (c.kind == RowChange::Changed)
                QVERIFY(a.at(c.from) != b.at(c.to));
        }
        QVERIFY(std::all_of(toldA.begin(), toldA.end(), [](int n) { return n <= 1; }));
        QVERIFY(std::all_of(toldB.begin(), toldB.end(), [](int n) { return n <= 1; }));
        const qsizetype stayedA = std::count(toldA.begin(), toldA.end(), 0);
        const qsizetype stayedB = std::count(toldB.begin(), toldB.end(), 0);
        QCOMPARE(stayedA, stayedB);
        QCOMPARE(stayedA, lcsLength(va, vb));
    }
}

// 200,000 fields with a change at each end and one in the middle: three changes, found by a
// bisection that never builds the quadratic table.
void TestRowAlignment::largeFilesFewChanges()
{
    std::vector<int> values(200000);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = int(i);
    const SectionRows a = rowsOf(values);
    SectionRows b = a;
    b.first().name = "first";
    b[100000].name = "middle";
    b.last().name = "last";
    const QVector<RowChange> changes = alignRows(a, b);
    QCOMPARE(changes.size(), 3);
    for (const RowChange &c : changes) {
        QCOMPARE(c.kind, RowChange::Changed);
        QCOMPARE(c.from, c.to);
    }
}

QTEST_GUILESS_MAIN(TestRowAlignment)
#include "tst_rowalignment.moc"
