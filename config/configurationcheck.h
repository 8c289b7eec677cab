#pragma once

// What a save of each section would not write back of a file as it stands, as findings at their
// places: orvanta-cli's check, the save's question before it loses anything, the editor's
// messages.
//
// - The functions only read; nothing here writes a file.
// - Findings come in the order of the text; CheckFinding::what is English, for orvanta-cli;
//   the editor tells a finding from its kind in its own words.
// - shownName() is the one cut of a long name, for check's words and the editor's alike.

#include "configurationfile.h"
#include "sections.h"

#include <QByteArray>
#include <QString>
#include <QVector>

namespace orvanta {

// One thing a save would not write back as it stands, at its place in the document text.
struct CheckFinding
{
    // A bit per Section: the saves that lose what the finding tells.
    static constexpr unsigned kAllSections = (1u << kSectionFormats.size()) - 1;
    static constexpr unsigned sectionBit(Section section) { return 1u << unsigned(section); }

    // What is lost, for a caller that tells it in its own words.
    enum class Kind {
        TextBehindZero,     // a zero byte ends the text while more follows
        ReplacedCharacter,  // a character outside code page 1251 becomes "?"
        Element,            // an element no save writes back: unknown, a second one, behind the root
        Text,               // text outside a value
        Markup,             // markup before or behind the root
        Comment,
        ProcessingInstruction,
        DocumentType,
        FarValue,           // a value element numbered beyond the section's end
        ElementInValue,
        MarkupInValue,      // a comment, processing instruction or CDATA section inside a value
        EmptyMarker,
        FieldBehindEnd,
        FieldWithoutCode,
        NumericReference,   // "&#1040;" stays that text, and a save writes "&amp;#1040;"
        ControlCharacter,   // a field holds a character no file may hold: its section's save is refused
        Layout,             // only the layout differs
    };

    qsizetype offset = 0;
    QString what;   // in English, for orvanta-cli
    // None where no text is lost: only the layout differs, a numeric character reference is
    // escaped, or the save is refused.
    unsigned lostBy = kAllSections;
    Kind kind = Kind::Layout;
    // The element told, in its own letters, where the finding is about one.
    QString element = QString();
    // For a field: its number in the section, from 1, and its data code (empty where it has none).
    qsizetype field = 0;
    QByteArray dataCode = QByteArray();

    bool losesFor(Section section) const { return lostBy & sectionBit(section); }
};

// What a save of any of the three sections would change in the file whose bytes are `bytes` and
// whose reading is `file` (readable and well-formed, or empty text). Empty when every save writes
// the bytes back exactly; otherwise in the order of the text, with layout alone told once, at the
// first place where a save differs.
QVector<CheckFinding> checkConfiguration(const QByteArray &bytes, const ConfigurationFile &file);

// Every numeric character reference in the values a save writes back, in the order of the text:
// the reader takes "&#1040;" as those seven characters, as Brisvane does, and a save escapes its
// ampersand, so that a reader that decodes the reference reads the text differently afterwards.
QVector<CheckFinding> numericReferences(const ConfigurationFile &file);

// Of what checkConfiguration() tells, what a save of `section` loses, in the order of the text;
// layout alone is no loss. One save compared with `bytes` as it is made, not whole in memory,
// where the file is written back as it stands; `listed` are the section's listed fields
// (ConfigurationFile::listedFields()), where the caller has them already.
QVector<CheckFinding> sectionLosses(const QByteArray &bytes, const ConfigurationFile &file, Section section);
QVector<CheckFinding> sectionLosses(const QByteArray &bytes, const ConfigurationFile &file, Section section,
                                    const SectionRows &listed);
// The same, for a file that a save of the section's listed fields is known not to write back as
// it stands: the comparison made already.
QVector<CheckFinding> sectionLossesOfChangedSave(const ConfigurationFile &file, Section section);
// The same for a save of several sections at once, a bit per section (CheckFinding::sectionBit()):
// what any of them loses.
QVector<CheckFinding> lossesOfChangedSave(const ConfigurationFile &file, unsigned sections);

// A name (of an element, a processing instruction, a reference) as check's findings and the
// editor's messages tell it: whole up to 80 characters, then cut with "…", so that a name of
// megabytes is never told whole. A name in code page 1251 bytes is cut before it is decoded.
QString shownName(QStringView name);
QString shownName(QByteArrayView cp1251);

} // namespace orvanta
