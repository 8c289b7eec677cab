#include "changeapplication.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace orvanta {
namespace {

QByteArray keyOf(const DictFieldRow &row)
{
    QByteArray key = row.dataCode;
    key.append('\0').append(row.name).append('\0').append(row.dictionary);
    return key;
}

// The fields as a list that takes removals and insertions anywhere in constant time, with the
// live fields of each data code that the steps name: indexing every code of a large file cost
// more than the rest of apply.
class FieldList
{
public:
    FieldList(const SectionRows &rows, const std::unordered_set<QByteArray> &named) : m_read(rows)
    {
        for (const QByteArray &code : named)
            m_byCode[code];
        const qsizetype n = rows.size();
        m_prev.reserve(size_t(n));
        m_next.reserve(size_t(n));
        for (qsizetype i = 0; i < n; ++i) {
            m_prev.push_back(int(i) - 1);
            m_next.push_back(i + 1 < n ? int(i) + 1 : -1);
            const auto code = m_byCode.find(rows.at(i).dataCode);
            if (code != m_byCode.end())
                code->second.push_back(int(i));
        }
        m_head = n ? 0 : -1;
        m_tail = int(n) - 1;
    }

    // Nodes up to the rows read stand for them until their values are set; those after, for
    // fields added.
    const DictFieldRow &at(int node) const
    {
        const auto own = m_own.find(node);
        return own != m_own.end() ? own->second : m_read.at(node);
    }

    const std::vector<int> *ofCode(const QByteArray &code) const
    {
        const auto found = m_byCode.find(code);
        return found == m_byCode.end() || found->second.empty() ? nullptr : &found->second;
    }

    int find(const DictFieldRow &row) const
    {
        if (const std::vector<int> *nodes = ofCode(row.dataCode)) {
            for (const int node : *nodes) {
                if (at(node) == row)
                    return node;
            }
        }
        return -1;
    }

    // The first of the live fields of `code` in the list's order, other than `except`.
    int firstOfCode(const QByteArray &code, int except) const
    {
        const std::vector<int> *nodes = ofCode(code);
        if (!nodes)
            return -1;
        std::vector<int> candidates;
        for (const int node : *nodes) {
            if (node != except)
                candidates.push_back(node);
        }
        if (candidates.size() <= 1)
            return candidates.empty() ? -1 : candidates.front();
        // A code that stands more than once: its first in order, by a walk.
        for (int node = m_head; node >= 0; node = m_next[size_t(node)]) {
            if (std::find(candidates.cbegin(), candidates.cend(), node) != candidates.cend())
                return node;
        }
        return -1;
    }

    void unlink(int node)
    {
        const int p = m_prev[size_t(node)], n = m_next[size_t(node)];
        (p >= 0 ? m_next[size_t(p)] : m_head) = n;
        (n >= 0 ? m_prev[size_t(n)] : m_tail) = p;
        m_prev[size_t(node)] = m_next[size_t(node)] = -1;
    }

    void remove(int node)
    {
        unlink(node);
        forget(node);
    }

    void setValues(int node, const DictFieldRow &row)
    {
        forget(node);
        m_own[node] = row;
        m_byCode[row.dataCode].push_back(node);
    }

    int append(const DictFieldRow &row)
    {
        const int node = int(m_prev.size());
        m_own[node] = row;
        m_prev.push_back(-1);
        m_next.push_back(-1);
        m_byCode[row.dataCode].push_back(node);
        insertAfter(node, m_tail);
        return node;
    }

    // Puts a node that is in the list right after `before`, or first for -1; false when it
    // stands there already.
    bool place(int node, int before, bool atEnd)
    {
        if (atEnd ? node == m_tail : m_prev[size_t(node)] == before)
            return false;
        unlink(node);
        insertAfter(node, atEnd ? m_tail : before);
        return true;
    }

    SectionRows rows() const
    {
        SectionRows out;
        out.reserve(qsizetype(m_prev.size()));
        for (int node = m_head; node >= 0; node = m_next[size_t(node)])
            out.append(at(node));
        return out;
    }

private:
    void insertAfter(int node, int before)
    {
        const int n = before >= 0 ? m_next[size_t(before)] : m_head;
        m_prev[size_t(node)] = before;
        m_next[size_t(node)] = n;
        (before >= 0 ? m_next[size_t(before)] : m_head) = node;
        (n >= 0 ? m_prev[size_t(n)] : m_tail) = node;
    }

    void forget(int node)
    {
        std::vector<int> &nodes = m_byCode[at(node).dataCode];
        nodes.erase(std::find(nodes.begin(), nodes.end(), node));
    }

    const SectionRows &m_read;
    std::unordered_map<int, DictFieldRow> m_own; // fields whose values are no longer those read
    std::vector<int> m_prev, m_next;
    int m_head = -1, m_tail = -1;
    std::unordered_map<QByteArray, std::vector<int>> m_byCode;
};

} // namespace

SectionRows applyChanges(const SectionRows &rows, const QVector<FieldChange> &changes, QVector<ChangeConflict> *conflicts,
                         bool *changed)
{
    std::unordered_set<QByteArray> named;
    for (const FieldChange &change : changes) {
        named.insert(change.field.dataCode);
        if (change.kind == FieldChange::Changed)
            named.insert(change.old.dataCode);
        if (change.after)
            named.insert(*change.after);
    }
    FieldList list(rows, named);
    *changed = false;
    // What the second file holds, by the steps: a field that is one of these stands as it should.
    std::unordered_set<QByteArray> wanted;
    for (const FieldChange &change : changes) {
        if (change.kind != FieldChange::Removed)
            wanted.insert(keyOf(change.field));
    }
    const auto conflict = [&](const DictFieldRow &expected, int found, bool expectedNone = false) {
        conflicts->append({expected.dataCode, expected, found >= 0 ? std::optional<DictFieldRow>(list.at(found)) : std::nullopt,
                           expectedNone});
    };

    for (const FieldChange &change : changes) {
        if (change.kind != FieldChange::Removed)
            continue;
        const int node = list.find(change.field);
        if (node >= 0) {
            list.remove(node);
            *changed = true;
            continue;
        }
        if (const std::vector<int> *others = list.ofCode(change.field.dataCode)) {
            const bool allWanted = std::all_of(others->cbegin(), others->cend(),
                                               [&](int n) { return wanted.count(keyOf(list.at(n))) > 0; });
            if (!allWanted)
                conflict(change.field, others->front());
        }
    }
    for (const FieldChange &change : changes) {
        if (change.kind != FieldChange::Changed)
            continue;
        const int node = list.find(change.old);
        if (node >= 0) {
            list.setValues(node, change.field);
            *changed = true;
        } else if (list.find(change.field) < 0) {
            const std::vector<int> *standing = list.ofCode(change.old.dataCode);
            if (!standing)
                standing = list.ofCode(change.field.dataCode);
            conflict(change.old, standing ? standing->front() : -1);
        }
    }
    // Added and moved fields in the second file's order, so that each finds the one before it.
    QVector<const FieldChange *> placed;
    for (const FieldChange &change : changes) {
        if (change.kind == FieldChange::Added || change.kind == FieldChange::Moved)
            placed.append(&change);
    }
    std::stable_sort(placed.begin(), placed.end(), [](const FieldChange *a, const FieldChange *b) { return a->row < b->row; });
    for (const FieldChange *change : placed) {
        int node = list.find(change->field);
        if (change->kind == FieldChange::Added) {
            if (node >= 0)
                continue; // added already, where it stands
            if (const std::vector<int> *others = list.ofCode(change->field.dataCode)) {
                conflict(change->field, others->front(), true);
                continue;
            }
            node = list.append(change->field);
            *changed = true;
        } else if (node < 0) {
            const std::vector<int> *others = list.ofCode(change->field.dataCode);
            conflict(change->field, others ? others->front() : -1);
            continue;
        }
        const int before = change->after ? list.firstOfCode(*change->after, node) : -1;
        if (list.place(node, before, change->after && before < 0))
            *changed = true;
    }
    if (!conflicts->isEmpty() || !*changed)
        return rows;
    return list.rows();
}

} // namespace orvanta
