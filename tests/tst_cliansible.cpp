// The README's Ansible task (tests/ansible/fleet.yml) run by ansible-playbook over hosts that are
// folders of this test: check mode tells the change and writes nothing, the first run changes,
// the second finds it done, a host whose file may not be written fails with the reason, and one
// whose field stands twice fails with status 3.

#include "clifields.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace orvanta;
using namespace orvanta::test;

namespace {

struct Recap
{
    int ok = -1, changed = -1, failed = -1;
};

// Whether the task failed on `host` with `what` in its result.
bool failedWith(const QByteArray &output, const char *host, const QByteArray &what)
{
    const qsizetype at = output.indexOf(QByteArray("fatal: [") + host + "]");
    const qsizetype found = at >= 0 ? output.indexOf(what, at) : -1;
    return found > at && found < output.indexOf('\n', at);
}

} // namespace

class TestCliAnsible : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void playbook();
    void carry();

private:
    // An inventory of the group brisvane, a host for each name, whose Config.xml stands in a
    // folder of that name.
    bool writeInventory(std::initializer_list<const char *> hosts) const;
    // ansible-playbook `playbook` over the test's inventory with `options`; its output.
    QByteArray play(const QString &playbook, const QStringList &options) const;
    // PLAY RECAP's line of `host`.
    static Recap recapOf(const QByteArray &output, const char *host);
    QString host(const char *name) const { return m_dir->filePath(QLatin1String(name) + QStringLiteral("/Config.xml")); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestCliAnsible::initTestCase()
{
#ifdef Q_OS_WIN
    QSKIP("Ansible runs on Linux; its Windows hosts (ansible.windows.win_command) are not tried here");
#endif
    if (QStringLiteral(ORVANTA_ANSIBLE_PLAYBOOK).isEmpty())
        QSKIP("no ansible-playbook on this system (scripts/setup.sh installs ansible-core)");
}

bool TestCliAnsible::writeInventory(std::initializer_list<const char *> hosts) const
{
    QString inventory = QStringLiteral("[brisvane]\n");
    for (const char *name : hosts)
        inventory += QStringLiteral("%1 brisvane_config=%2\n").arg(QLatin1String(name), host(name));
    inventory += QStringLiteral("\n[brisvane:vars]\nansible_connection=local\nansible_python_interpreter=/usr/bin/python3\n"
                                "orvanta_cli=%1\n")
                         .arg(QStringLiteral(ORVANTA_CLI));
    return writeAll(m_dir->filePath(QStringLiteral("inventory.ini")), inventory.toUtf8());
}

QByteArray TestCliAnsible::play(const QString &playbook, const QStringList &options) const
{
    QProcess ansible;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Ansible wants a UTF-8 locale; its own files stay in the test's folder.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("ANSIBLE_HOME"), m_dir->filePath(QStringLiteral("ansible")));
    environment.insert(QStringLiteral("ANSIBLE_LOCAL_TEMP"), m_dir->filePath(QStringLiteral("ansible/tmp")));
    environment.insert(QStringLiteral("ANSIBLE_NOCOLOR"), QStringLiteral("1"));
    environment.insert(QStringLiteral("ANSIBLE_RETRY_FILES_ENABLED"), QStringLiteral("0"));
    environment.remove(QStringLiteral("ANSIBLE_CONFIG"));
    ansible.setProcessEnvironment(environment);
    ansible.setWorkingDirectory(m_dir->path());
    ansible.setProcessChannelMode(QProcess::MergedChannels);
    ansible.start(QStringLiteral(ORVANTA_ANSIBLE_PLAYBOOK),
                  QStringList{QStringLiteral("-i"), m_dir->filePath(QStringLiteral("inventory.ini")),
                              QStringLiteral(ORVANTA_PLAYBOOKS "/") + playbook}
                          + options);
    if (!ansible.waitForFinished(120000))
        ansible.kill();
    ansible.waitForFinished();
    return ansible.readAll();
}

Recap TestCliAnsible::recapOf(const QByteArray &output, const char *host)
{
    const QRegularExpression line(QStringLiteral("^%1\\s*: ok=(\\d+)\\s+changed=(\\d+)\\s+unreachable=\\d+\\s+failed=(\\d+)")
                                          .arg(QLatin1String(host)),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = line.match(QString::fromUtf8(output));
    if (!m.hasMatch())
        return {};
    return {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()};
}

// A task that sets a field: check mode tells, the first run changes, the second finds it done;
// a read-only file fails with its reason, a field that stands twice with status 3.
void TestCliAnsible::playbook()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    const SectionRows standsTwice{field("Number3", "Сумма", "Нет"), field("Text4", "***", "Да"), field("Text4", "Ещё", "Нет")};
    for (const char *name : {"changes", "readonly", "twice"}) {
        QVERIFY(QDir(m_dir->path()).mkdir(QLatin1String(name)));
        QVERIFY(writeAll(host(name), name == QByteArrayView("twice") ? exampleWith(Section::MainForm, standsTwice) : exampleFile()));
    }
    // Refused for root too.
    QVERIFY(QFile::setPermissions(host("readonly"), QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    QVERIFY(writeInventory({"changes", "readonly", "twice"}));

    const QByteArray before = readAll(host("changes"));
    const QByteArray readOnly = readAll(host("readonly"));
    const QByteArray twice = readAll(host("twice"));
    const QByteArray readOnlyReason = "the file is read-only (mode 0444)";

    // Check mode: what would change, shown with --diff, and nothing written.
    const QByteArray checked = play(QStringLiteral("fleet.yml"), {QStringLiteral("--check"), QStringLiteral("--diff")});
    const Recap wouldChange = recapOf(checked, "changes");
    QVERIFY2(wouldChange.changed == 1 && wouldChange.failed == 0, checked.constData());
    QVERIFY2(checked.contains("\"name\": \"Итог\""), checked.constData());
    QVERIFY2(failedWith(checked, "readonly", readOnlyReason), checked.constData());
    QVERIFY2(failedWith(checked, "twice", "\"rc\": 3"), checked.constData());
    QCOMPARE(readAll(host("changes")), before);

    // The first run changes the host it can, and fails the others with their reasons.
    const QByteArray first = play(QStringLiteral("fleet.yml"), {});
    const Recap changed = recapOf(first, "changes");
    QVERIFY2(changed.changed == 1 && changed.failed == 0, first.constData());
    QVERIFY2(failedWith(first, "readonly", readOnlyReason), first.constData());
    QVERIFY2(failedWith(first, "twice", "\"rc\": 3"), first.constData());
    QCOMPARE(recapOf(first, "readonly").failed, 1);
    QCOMPARE(recapOf(first, "twice").failed, 1);
    QCOMPARE(readAll(host("changes")), exampleWith(Section::MainForm, {field("Number3", "Сумма", "Нет"), field("Text4", "Итог", "Да")}));
    QCOMPARE(readAll(host("readonly")), readOnly);
    QCOMPARE(readAll(host("twice")), twice);

    // The second finds it done.
    const QByteArray second = play(QStringLiteral("fleet.yml"), {});
    const Recap done = recapOf(second, "changes");
    QVERIFY2(done.ok >= 1 && done.changed == 0 && done.failed == 0, second.constData());
}

// A change made on a master, told by diff, carried by apply: check mode tells, the first run
// changes, the second finds it done, a host whose field holds other values conflicts (status 3).
void TestCliAnsible::carry()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    const SectionRows master{field("Number3", "Сумма", "Нет"), field("Text4", "***", "Да")};
    const SectionRows changed{field("Number3", "Сумма", "Нет"), field("Text4", "Итог", "Да"), field("Text9", "Новое", "Нет")};
    const SectionRows other{field("Number3", "Сумма", "Нет"), field("Text4", "Другое", "Да")};
    QVERIFY(writeAll(m_dir->filePath(QStringLiteral("before.xml")), exampleWith(Section::MainForm, master)));
    QVERIFY(writeAll(m_dir->filePath(QStringLiteral("after.xml")), exampleWith(Section::MainForm, changed)));
    QProcess diff;
    diff.start(QStringLiteral(ORVANTA_CLI), {QStringLiteral("diff"), m_dir->filePath(QStringLiteral("before.xml")),
                                             m_dir->filePath(QStringLiteral("after.xml")), QStringLiteral("--format"),
                                             QStringLiteral("json"), QStringLiteral("-o"), m_dir->filePath(QStringLiteral("change.json"))});
    QVERIFY(diff.waitForFinished());
    QCOMPARE(diff.exitCode(), 1); // they differ
    for (const char *name : {"follows", "conflicts"}) {
        QVERIFY(QDir(m_dir->path()).mkdir(QLatin1String(name)));
        QVERIFY(writeAll(host(name), exampleWith(Section::MainForm, name == QByteArrayView("follows") ? master : other)));
    }
    QVERIFY(writeInventory({"follows", "conflicts"}));
    const QStringList changes{QStringLiteral("-e"), QStringLiteral("changes=") + m_dir->filePath(QStringLiteral("change.json"))};
    const QByteArray follows = readAll(host("follows"));
    const QByteArray conflicts = readAll(host("conflicts"));

    const QByteArray checked = play(QStringLiteral("carry.yml"), changes + QStringList{QStringLiteral("--check")});
    QVERIFY2(recapOf(checked, "follows").changed == 1 && recapOf(checked, "follows").failed == 0, checked.constData());
    QVERIFY2(failedWith(checked, "conflicts", "\"rc\": 3"), checked.constData());
    QCOMPARE(readAll(host("follows")), follows);

    const QByteArray first = play(QStringLiteral("carry.yml"), changes);
    QVERIFY2(recapOf(first, "follows").changed == 1, first.constData());
    QVERIFY2(failedWith(first, "conflicts", "\"rc\": 3") && failedWith(first, "conflicts", "conflict: main: Text4"), first.constData());
    QCOMPARE(readAll(host("follows")), exampleWith(Section::MainForm, changed));
    QCOMPARE(readAll(host("conflicts")), conflicts);

    const QByteArray second = play(QStringLiteral("carry.yml"), changes);
    QVERIFY2(recapOf(second, "follows").changed == 0 && recapOf(second, "follows").failed == 0, second.constData());
}

QTEST_GUILESS_MAIN(TestCliAnsible)
#include "tst_cliansible.moc"
