/*
 * Finds who shows a widget's messages and beeps: attach() stores the object in a dynamic property
 * of the window, and of() climbs the parents until it meets one.
 */
#include "windowfeedback.h"

#include "messagebox.h"

#include <QApplication>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace orvanta {
namespace {

constexpr const char *kFeedbackProperty = "orvantaWindowFeedback";

} // namespace

MessageAnswer WindowFeedback::present(const MessageRequest &request)
{
    return showMessageBox(request);
}

void WindowFeedback::beep()
{
    QApplication::beep();
}

void WindowFeedback::attach(QWidget *window, WindowFeedback *feedback)
{
    // Kept as a QPointer, so a deleted feedback object reads as null and of() goes on to the next
    // parent.
    window->setProperty(kFeedbackProperty, QVariant::fromValue(QPointer<QObject>(feedback)));
}

WindowFeedback *WindowFeedback::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant attached = w->property(kFeedbackProperty);
        if (auto *feedback = qobject_cast<WindowFeedback *>(attached.value<QPointer<QObject>>().data()))
            return feedback;
    }
    // Created on first use and shared by all widgets without an attached object.
    static WindowFeedback system;
    return &system;
}

} // namespace orvanta
