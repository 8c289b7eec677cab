#pragma once

#include "fieldrow.h"
#include "sections.h"
#include "xmldocument.h"

#include <QByteArray>
#include <QString>

#include <climits>

namespace orvanta {

// What a section holds in the file.
struct SectionContent
{
    QByteArray marker;  // P1 of a section that has a marker; empty when there is none
    SectionRows fields; // every field as it stands, empty values included
};

// A configuration file as read from disk: its text in code page 1251 and the parsed document.
// Reading never writes anything and never shows anything; the caller decides what to tell.
class ConfigurationFile
{
public:
    // The largest file taken; a larger one counts as unreadable.
    static constexpr qint64 kMaxSize = qint64(INT_MAX) - 2;

    static ConfigurationFile load(const QString &path);
    // The bytes of a whole file, a UTF-16 byte-order mark included.
    static ConfigurationFile fromBytes(const QByteArray &bytes);

    bool isReadable() const { return m_readable; }
    QString errorString() const { return m_error; }
    // A zero byte cut the text noticeably short ("Error file"); the text is used all the same.
    bool isCutShort() const { return m_cutShort; }
    const QByteArray &text() const { return m_document.document(); }

    SectionContent section(Section section) const;
    // The fields an editor lists: those with a data code.
    SectionRows listedFields(Section section) const;

private:
    XmlDocument m_document;
    QString m_error;
    bool m_readable = false;
    bool m_cutShort = false;
};

// The document text of a file's bytes: UTF-16LE after an FF FE mark is converted to code page
// 1251, anything else is taken as it is; either way up to the first zero character.
QByteArray configurationText(const QByteArray &bytes, bool *cutShort = nullptr);

} // namespace orvanta
