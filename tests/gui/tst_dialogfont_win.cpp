// The face the dialogs draw with on Windows: one that GDI makes as a TrueType font of that very
// name, and in which a code shows in the picker's boxes. Runs with the windows platform on a
// desktop (under Wine, an X display): offscreen draws with FreeType and never meets GDI's faces.

#include "dialogunits.h"
#include "templatedialog.h"

#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QtTest>

#include <windows.h>

using namespace orvanta;

namespace {

// What GDI creates when asked for the face: the face it took and whether it is TrueType.
struct GdiFont
{
    QString face;
    bool trueType = false;
};

GdiFont gdiFont(const QString &face)
{
    LOGFONTW request{};
    request.lfHeight = -11;
    request.lfCharSet = DEFAULT_CHARSET;
    face.left(LF_FACESIZE - 1).toWCharArray(request.lfFaceName);
    const HFONT font = CreateFontIndirectW(&request);
    GdiFont made;
    if (!font)
        return made;
    const HDC screen = GetDC(nullptr);
    const HGDIOBJ previous = SelectObject(screen, font);
    wchar_t name[LF_FACESIZE] = {};
    TEXTMETRICW metrics{};
    if (GetTextFaceW(screen, LF_FACESIZE, name) > 0 && GetTextMetricsW(screen, &metrics)) {
        made.face = QString::fromWCharArray(name);
        made.trueType = metrics.tmPitchAndFamily & TMPF_TRUETYPE;
    }
    SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
    DeleteObject(font);
    return made;
}

// The pixels where two pictures of one widget differ.
QRect changedArea(const QImage &before, const QImage &after, int *count)
{
    QRect area;
    *count = 0;
    for (int y = 0; y < qMin(before.height(), after.height()); ++y) {
        for (int x = 0; x < qMin(before.width(), after.width()); ++x) {
            if (before.pixel(x, y) != after.pixel(x, y)) {
                area |= QRect(x, y, 1, 1);
                ++*count;
            }
        }
    }
    return area;
}

} // namespace

class TestDialogFont : public QObject
{
    Q_OBJECT

private slots:
    void templateFaceIsTrueType_data();
    void templateFaceIsTrueType();
    void codeShowsInItsBox_data();
    void codeShowsInItsBox();
};

void TestDialogFont::templateFaceIsTrueType_data()
{
    QTest::addColumn<QString>("templateFace");

    QTest::newRow("MS Shell Dlg") << QStringLiteral("MS Shell Dlg");
    QTest::newRow("MS Shell Dlg 2") << QStringLiteral("MS Shell Dlg 2");
}

void TestDialogFont::templateFaceIsTrueType()
{
    QFETCH(QString, templateFace);

    const QFont font = DialogUnits::dialogFont(templateFace, 8);
    // Qt draws with the face chosen, not with a family its matching fell back to.
    QCOMPARE(QFontInfo(font).family(), font.family());
    const GdiFont made = gdiFont(font.family());
    QCOMPARE(made.face, font.family());
    QVERIFY2(made.trueType, qPrintable(QStringLiteral("%1 is not a TrueType face").arg(made.face)));
}

void TestDialogFont::codeShowsInItsBox_data()
{
    QTest::addColumn<int>("control");

    QTest::newRow("data code") << int(PickerControl::DataCode);
    QTest::newRow("name") << int(PickerControl::Name);
}

void TestDialogFont::codeShowsInItsBox()
{
    QFETCH(int, control);

    TemplateDialog picker(TemplateId::MainFormPicker);
    auto *combo = picker.control<QComboBox>(control);
    QLineEdit *edit = combo ? combo->lineEdit() : picker.control<QLineEdit>(control);
    QVERIFY(edit);
    QCOMPARE(QFontInfo(edit->font()).family(), QFontInfo(picker.font()).family());
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    // No cursor or selection in the box, so that only the text tells the pictures apart.
    picker.control(PickerControl::Exit)->setFocus();
    QCoreApplication::processEvents();
    const QImage empty = edit->grab().toImage();
    edit->setText(QStringLiteral("Number3"));
    QCoreApplication::processEvents();
    const QImage filled = edit->grab().toImage();

    int inked = 0;
    const QRect text = changedArea(empty, filled, &inked);
    // Seven letters leave a few pixels each, and the capital stands whole inside the box.
    QVERIFY2(inked >= 7 * 3, qPrintable(QStringLiteral("%1 pixels show \"Number3\"").arg(inked)));
    QVERIFY2(text.height() >= QFontMetrics(edit->font()).capHeight(),
             qPrintable(QStringLiteral("the text is %1 pixels high, cut off in a box %2 high")
                                .arg(text.height())
                                .arg(edit->height())));
}

QTEST_MAIN(TestDialogFont)
#include "tst_dialogfont_win.moc"
