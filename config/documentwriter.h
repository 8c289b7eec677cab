#pragma once

// The one writer of Config.xml's format, and the comparison of what it writes with a file's
// bytes. It writes the whole document: the sections a save gives rows for from those rows, the
// others carried over from the source field by field as they were read, so that a save loses
// nothing of a section it does not change.
//
// - buildConfiguration() makes the whole text in memory (the standard output, tests).
// - writeConfiguration() hands it to a drain a piece at a time, never whole in memory, and can
//   compare a save of the listed fields with the source in the same build.
// - firstDifferenceOfSave() tells where a save would first change a file's bytes.
// A text longer than a file that ConfigurationFile reads is never made: tooLarge tells.

#include "configurationfile.h"
#include "fieldrow.h"
#include "sections.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <functional>
#include <optional>

namespace orvanta {

// Takes the pieces of a text as it is written; false when a piece could not be taken.
using TextDrain = std::function<bool(QByteArrayView piece)>;
// Hands a whole text to the drain it is given; false when the text could not be made or a piece
// could not be taken.
using TextWriter = std::function<bool(const TextDrain &drain)>;

// The rows a save writes, for any of the three sections; a section given none is carried over
// from the source. A row without a data code is left out of its section.
class SavedSections
{
public:
    SavedSections() = default;
    SavedSections(Section section, SectionRows rows) { set(section, std::move(rows)); }

    void set(Section section, SectionRows rows) { m_rows[size_t(section)] = std::move(rows); }
    // The rows given for `section`; none where it is carried over.
    const SectionRows *rows(Section section) const
    {
        const std::optional<SectionRows> &rows = m_rows[size_t(section)];
        return rows ? &*rows : nullptr;
    }
    bool isEmpty() const { return sectionBits() == 0; }
    // A bit per section given rows (1 << Section).
    unsigned sectionBits() const
    {
        unsigned bits = 0;
        for (size_t s = 0; s < m_rows.size(); ++s)
            bits |= m_rows[s] ? 1u << s : 0u;
        return bits;
    }

private:
    std::array<std::optional<SectionRows>, kSectionFormats.size()> m_rows;
};

// The whole document, the marker as `source` holds it ("1" where it holds none). Empty, with
// `*tooLarge` set, when the text would be longer than a file that ConfigurationFile reads.
QByteArray buildConfiguration(const SavedSections &saved, const ConfigurationFile &source, bool *tooLarge = nullptr);
QByteArray buildConfiguration(Section own, const SectionRows &ownRows, const ConfigurationFile &source,
                              bool *tooLarge = nullptr);

// What writeConfiguration() found as it wrote.
struct WrittenDocument
{
    bool written = false;  // every piece was made and taken
    bool tooLarge = false; // the text would be longer than a file that can be read back
    // With a comparison asked for: where a save of the listed fields first differs from the
    // bytes given; -1 where it gives them back.
    qsizetype listedDifference = -1;
};

// Hands the document to `drain` a piece at a time. With `listed` (the listed fields of the saved
// sections, as rows for the same sections), a save of those is compared with `listedBytes` in
// the same build: only the saved sections are made twice.
WrittenDocument writeConfiguration(const TextDrain &drain, const SavedSections &saved, const ConfigurationFile &source,
                                   const SavedSections *listed = nullptr, QByteArrayView listedBytes = {});

// Where the document first differs from `bytes`, built a piece at a time and compared as it
// goes, never whole in memory; -1 where they are equal.
qsizetype firstDifferenceOfSave(const SavedSections &saved, const ConfigurationFile &source, QByteArrayView bytes);
qsizetype firstDifferenceOfSave(Section own, const SectionRows &ownRows, const ConfigurationFile &source,
                                QByteArrayView bytes);

} // namespace orvanta
