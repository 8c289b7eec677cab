/*
 * Checks loadQtTranslation() against Qt's own .qm files: which file it takes for a given system
 * locale and an ordered list of folders, and what it returns when nothing fits. initTestCase() has
 * to run first: it settles on a folder with both the Russian and the German texts, and puts a copy
 * of the Russian file into a temporary folder while a second one stays empty. The tests pass these
 * folders in chosen orders and compare the path that comes back.
 */
#include "qttranslation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

using namespace orvanta;

// Which of Qt's own translations the application loads, and from where.
class TestQtTranslation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loadsSystemLanguageElseRussian_data();
    void loadsSystemLanguageElseRussian();
    void folderBesideTheExecutableComesFirst();

private:
    QString m_qtFolder;
    QTemporaryDir m_russianOnly; // as the Windows zip carries it
    QTemporaryDir m_empty;
};

void TestQtTranslation::initTestCase()
{
    m_qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#ifdef ORVANTA_QT_TRANSLATIONS
    // The folder given at build time is a fallback, taken when Qt's own translations path lacks
    // the Russian file.
    if (!QDir(m_qtFolder).exists(QStringLiteral("qtbase_ru.qm")))
        m_qtFolder = QStringLiteral(ORVANTA_QT_TRANSLATIONS);
#endif
    const QDir qt(m_qtFolder);
    // A skip here skips the whole class, since the other tests compare against both files.
    if (!qt.exists(QStringLiteral("qtbase_ru.qm")) || !qt.exists(QStringLiteral("qtbase_de.qm")))
        QSKIP("Qt's translations are not installed (qt6-translations-l10n)");
    QVERIFY(m_russianOnly.isValid() && m_empty.isValid());
    QVERIFY(QFile::copy(qt.filePath(QStringLiteral("qtbase_ru.qm")),
                        QDir(m_russianOnly.path()).filePath(QStringLiteral("qtbase_ru.qm"))));
}

void TestQtTranslation::loadsSystemLanguageElseRussian_data()
{
    QTest::addColumn<QLocale>("system");
    QTest::addColumn<QString>("file");   // name of the file loaded; empty for none
    QTest::addColumn<QString>("cancel"); // Qt's "Cancel" once it is installed

    const QString ru = QStringLiteral("qtbase_ru.qm");
    QTest::newRow("Russian system") << QLocale(QLocale::Russian, QLocale::Russia) << ru << QStringLiteral("Отмена");
    QTest::newRow("German system gets German")
            << QLocale(QLocale::German, QLocale::Germany) << QStringLiteral("qtbase_de.qm") << QStringLiteral("Abbrechen");
    QTest::newRow("C locale falls back to Russian") << QLocale::c() << ru << QStringLiteral("Отмена");
    QTest::newRow("language without Qt texts falls back to Russian")
            << QLocale(QLocale::Esperanto) << ru << QStringLiteral("Отмена");
}

void TestQtTranslation::loadsSystemLanguageElseRussian()
{
    QFETCH(QLocale, system);
    QFETCH(QString, file);
    QFETCH(QString, cancel);

    QTranslator translator;
    // An empty first folder, as beside an executable that carries none.
    const QString loaded = loadQtTranslation(translator, system, {m_empty.path(), m_qtFolder});
    QCOMPARE(QFileInfo(loaded).fileName(), file);
    QCOMPARE(QFileInfo(loaded).absolutePath(), QFileInfo(m_qtFolder).absoluteFilePath());
    QVERIFY(QCoreApplication::installTranslator(&translator));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), cancel);
    // Taken out so that the next row starts untranslated. If a comparison above fails and returns
    // early, the translator's destructor removes it instead.
    QCoreApplication::removeTranslator(&translator);
}

void TestQtTranslation::folderBesideTheExecutableComesFirst()
{
    const QString besideExecutable = QFileInfo(m_russianOnly.path()).absoluteFilePath();
    QTranslator russian;
    // Both folders hold qtbase_ru.qm, so the order of the list alone decides.
    QCOMPARE(QFileInfo(loadQtTranslation(russian, QLocale::c(), {m_russianOnly.path(), m_qtFolder})).absolutePath(),
             besideExecutable);
    // The system's language is looked for everywhere before Russian is taken.
    QTranslator german;
    QCOMPARE(QFileInfo(loadQtTranslation(german, QLocale(QLocale::German), {m_russianOnly.path(), m_qtFolder}))
                     .fileName(),
             QStringLiteral("qtbase_de.qm"));
    QTranslator none;
    // With nothing to load, the returned path is empty and the translator stays empty too.
    QVERIFY(loadQtTranslation(none, QLocale(QLocale::Russian), {m_empty.path()}).isEmpty());
    QVERIFY(none.isEmpty());
}

QTEST_GUILESS_MAIN(TestQtTranslation)
#include "tst_qttranslation.moc"
