#pragma once

// The group box of a dialog template, drawn as on Windows: an etched frame with its title on the
// top edge.

#include <QWidget>

namespace orvanta {

// Unlike QGroupBox, it does not contain the controls it frames: they are its siblings, placed by
// the template, and the frame lets mouse clicks through to them. Screen readers hear it as a
// group under its title.
class GroupFrame : public QWidget
{
    Q_OBJECT

public:
    explicit GroupFrame(const QString &title, QWidget *parent = nullptr);

    QString title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
};

} // namespace orvanta
