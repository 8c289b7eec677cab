#pragma once

#include <QWidget>

namespace orvanta {

// A group box as dialog templates mean it: an etched frame whose title sits on its top edge. It
// only frames its neighbours and holds no controls of its own.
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
