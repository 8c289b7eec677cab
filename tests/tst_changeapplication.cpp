// apply's steps on fields whose codes repeat, where the step must find the right one of many: the
// first of those values, the first of a code in the list's order as earlier steps left it.

#include "changeapplication.h"

#include <QTest>

using namespace orvanta;

namespace {

// Fields as "code:name" words, the dictionary left empty.
SectionRows rowsOf(const QByteArray &words)
{
    SectionRows rows;
    for (const QByteArray &word : words.split(' ')) {
        if (word.isEmpty())
            continue;
        FieldRow row;
        const qsizetype colon = word.indexOf(':');
        row.dataCode = word.left(colon);
        row.name = word.mid(colon + 1);
        rows.append(row);
    }
    return rows;
}

QByteArray wordsOf(const SectionRows &rows)
{
    QByteArrayList words;
    for (const FieldRow &row : rows)
        words << row.dataCode + ':' + row.name;
    return words.join(' ');
}

// Steps as "kind code:name [old code:name] [after CODE]" lines: + added, - removed, = changed
// (the new values, then the old ones), > moved; each placed one in the order the lines give.
QVector<FieldChange> stepsOf(const QByteArrayList &lines)
{
    QVector<FieldChange> steps;
    for (const QByteArray &line : lines) {
        const QByteArrayList parts = line.split(' ');
        FieldChange step;
        const char kind = parts.at(0).at(0);
        step.kind = kind == '+' ? FieldChange::Added : kind == '-' ? FieldChange::Removed
                  : kind == '=' ? FieldChange::Changed : FieldChange::Moved;
        step.field = rowsOf(parts.at(1)).first();
        qsizetype next = 2;
        if (step.kind == FieldChange::Changed)
            step.old = rowsOf(parts.at(next++)).first();
        if (next + 1 < parts.size() && parts.at(next) == "after")
            step.after = parts.at(next + 1);
        step.row = steps.size() + 1;
        steps.append(step);
    }
    return steps;
}

} // namespace

class TestChangeApplication : public QObject
{
    Q_OBJECT

private slots:
    void repeatedCodes_data();
    void repeatedCodes();
    void manyPlacedAtOnePlace();
};

void TestChangeApplication::repeatedCodes_data()
{
    QTest::addColumn<QByteArray>("rows");
    QTest::addColumn<QByteArrayList>("steps");
    QTest::addColumn<QByteArray>("result"); // empty: nothing changed
    QTest::addColumn<int>("conflicts");

    QTest::newRow("the first of equal fields is removed")
        << QByteArray("T:a U:x T:a T:b") << QByteArrayList{"- T:a"} << QByteArray("U:x T:a T:b") << 0;
    QTest::newRow("a removal done already, the code standing with wanted values")
        << QByteArray("T:b U:x") << QByteArrayList{"- T:a", "= T:b T:c"} << QByteArray("") << 0;
    QTest::newRow("a removal that meets other values of its code")
        << QByteArray("T:b U:x") << QByteArrayList{"- T:a"} << QByteArray("") << 1;
    QTest::newRow("changed in place among fields of its code")
        << QByteArray("T:a T:b T:c") << QByteArrayList{"= T:x T:b"} << QByteArray("T:a T:x T:c") << 0;
    QTest::newRow("placed after the first of its code in the order left by a move")
        << QByteArray("T:a U:x T:b V:y") << QByteArrayList{"> T:b after V", "+ W:z after T"} << QByteArray("T:a W:z U:x V:y T:b") << 0;
    QTest::newRow("the first of a code moved behind another of it")
        << QByteArray("T:a T:b U:x") << QByteArrayList{"> T:a after U", "+ W:z after T"} << QByteArray("T:b W:z U:x T:a") << 0;
    QTest::newRow("the first of a code moved away and back to the front")
        << QByteArray("T:a T:b U:x") << QByteArrayList{"+ W:z after T", "> T:a after U", "> T:a", "+ Y:q after T"}
        << QByteArray("T:a Y:q W:z T:b U:x") << 0;
    QTest::newRow("a field changed out of its code is no longer its first")
        << QByteArray("T:a U:x T:b") << QByteArrayList{"= V:a T:a", "+ W:z after T"} << QByteArray("V:a U:x T:b W:z") << 0;
    QTest::newRow("added after a code none of whose fields stands: at the end")
        << QByteArray("T:a U:x") << QByteArrayList{"+ W:z after V"} << QByteArray("T:a U:x W:z") << 0;
    QTest::newRow("added where it stands already") << QByteArray("T:a W:z U:x") << QByteArrayList{"+ W:z after T"} << QByteArray("") << 0;
    QTest::newRow("added with a code that stands with other values")
        << QByteArray("T:a W:y") << QByteArrayList{"+ W:z after T"} << QByteArray("") << 1;
}

void TestChangeApplication::repeatedCodes()
{
    QFETCH(QByteArray, rows);
    QFETCH(QByteArrayList, steps);
    QFETCH(QByteArray, result);
    QFETCH(int, conflicts);

    const SectionRows before = rowsOf(rows);
    QVector<ChangeConflict> found;
    bool changed = false;
    const SectionRows after = applyChanges(before, stepsOf(steps), &found, &changed);
    QCOMPARE(found.size(), conflicts);
    QCOMPARE(changed, !result.isEmpty());
    QCOMPARE(wordsOf(after), result.isEmpty() ? rows : result);
}

// Each added field goes right after the first T, in front of the ones added before it: far more
// than the room the list keeps between two neighbours for telling their order, which it then
// makes anew. A field moved after one of them afterwards finds it where it stands.
void TestChangeApplication::manyPlacedAtOnePlace()
{
    QByteArrayList steps;
    QByteArrayList expected{"T:a"};
    constexpr int kAdded = 100;
    for (int i = 0; i < kAdded; ++i) {
        steps << "+ X" + QByteArray::number(i) + ":n after T";
        expected.insert(1, "X" + QByteArray::number(i) + ":n");
    }
    steps << "> U:x after X50";
    expected.insert(expected.indexOf("X50:n") + 1, "U:x");
    expected << "T:b";

    QVector<ChangeConflict> conflicts;
    bool changed = false;
    const SectionRows after = applyChanges(rowsOf("T:a U:x T:b"), stepsOf(steps), &conflicts, &changed);
    QVERIFY(conflicts.isEmpty());
    QVERIFY(changed);
    QCOMPARE(wordsOf(after), expected.join(' '));
}

QTEST_GUILESS_MAIN(TestChangeApplication)
#include "tst_changeapplication.moc"
