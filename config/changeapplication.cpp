#include "changeapplication.h"

#include <QHashFunctions>

#include <algorithm>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace orvanta {
namespace {

// Hashes a row by all its values, so that rows are looked up by value without building a key.
struct RowHash
{
    size_t operator()(const FieldRow &row) const { return qHashMulti(0, row.dataCode, row.name, row.dictionary); }
};

// A queue of nodes in the order they were pushed, from which any node can be dropped in constant
// time; first() is the earliest pushed of those still there.
class NodeQueue
{
public:
    // Returns the node's place in the queue, which drop() takes.
    size_t push(int node)
    {
        m_nodes.push_back(node);
        ++m_live;
        return m_nodes.size() - 1;
    }
    void drop(size_t place)
    {
        m_nodes[place] = -1;
        --m_live;
    }
    // The earliest pushed node still there; -1 when none is left.
    int first() const
    {
        while (m_front < m_nodes.size() && m_nodes[m_front] < 0)
            ++m_front;
        return m_front < m_nodes.size() ? m_nodes[m_front] : -1;
    }
    qsizetype live() const { return m_live; }
    template<typename Visit>
    void forEach(Visit &&visit) const
    {
        for (size_t i = m_front; i < m_nodes.size(); ++i) {
            if (m_nodes[i] >= 0)
                visit(m_nodes[i]);
        }
    }

private:
    std::vector<int> m_nodes;
    mutable size_t m_front = 0; // every place before it has been dropped
    qsizetype m_live = 0;
};

// The fields as a linked list of nodes, which takes removals and insertions anywhere in constant
// time. It is indexed, once, by what the changes name: for each data code a change names, the
// fields that have it; for each set of values a change names, the fields that have them; and each
// field's position in the list (a label). No change scans all the fields of a code: with a code
// that appears thousands of times ("Text1"), that made apply take time quadratic in their number.
class FieldList
{
public:
    FieldList(const SectionRows &rows, const QVector<FieldChange> &changes) : m_read(rows)
    {
        for (const FieldChange &change : changes) {
            m_byCode[change.field.dataCode];
            m_byValues[change.field].wanted |= change.kind != FieldChange::Removed;
            if (change.kind == FieldChange::Changed) {
                m_byCode[change.old.dataCode];
                m_byValues[change.old];
            }
            if (change.after)
                m_byCode[*change.after];
        }
        const qsizetype n = rows.size();
        m_prev.reserve(size_t(n));
        m_next.reserve(size_t(n));
        m_label.reserve(size_t(n));
        m_codePlace.assign(size_t(n), kNowhere);
        m_valuesPlace.assign(size_t(n), kNowhere);
        for (qsizetype i = 0; i < n; ++i) {
            m_prev.push_back(int(i) - 1);
            m_next.push_back(i + 1 < n ? int(i) + 1 : -1);
            m_label.push_back(qint64(i + 1) * kSpacing);
            index(int(i));
        }
        m_head = n ? 0 : -1;
        m_tail = int(n) - 1;
    }

    // The values of a node. Nodes below rows.size() are the rows read, until setValues() gives
    // them new values; the nodes after them are fields added.
    const FieldRow &at(int node) const
    {
        const auto own = m_own.find(node);
        return own != m_own.end() ? own->second : m_read.at(node);
    }

    // The earliest indexed field with the values of `row` (values some change names); -1 for none.
    int find(const FieldRow &row) const
    {
        const auto found = m_byValues.find(row);
        return found == m_byValues.end() ? -1 : found->second.nodes.first();
    }

    // The earliest indexed field of `code` (a code some change names); -1 for none.
    int firstOfCode(const QByteArray &code) const
    {
        const auto found = m_byCode.find(code);
        return found == m_byCode.end() ? -1 : found->second.nodes.first();
    }

    // Whether every field of `code` has values that some change adds, moves or changes to, that
    // is, values meant to stay in the file.
    bool allOfCodeWanted(const QByteArray &code) const
    {
        const CodeNodes &nodes = m_byCode.at(code);
        return nodes.wanted == nodes.nodes.live();
    }

    // The first field of `code` in list order, leaving out `except`; -1 for none.
    int firstInOrderOfCode(const QByteArray &code, int except)
    {
        CodeNodes &nodes = m_byCode.at(code);
        if (!nodes.ordered) {
            nodes.inOrder.clear();
            nodes.nodes.forEach([&](int node) { nodes.inOrder.push_back({m_label[size_t(node)], node}); });
            std::make_heap(nodes.inOrder.begin(), nodes.inOrder.end(), std::greater<>());
            nodes.ordered = true;
        }
        // An entry is stale once its field has left the code or the list, or has moved since.
        const auto stale = [&](const std::pair<qint64, int> &entry) {
            const size_t node = size_t(entry.second);
            return m_codePlace[node] == kNowhere || m_label[node] != entry.first || at(entry.second).dataCode != code;
        };
        std::vector<std::pair<qint64, int>> &heap = nodes.inOrder;
        std::optional<std::pair<qint64, int>> skipped;
        int first = -1;
        while (!heap.empty()) {
            std::pop_heap(heap.begin(), heap.end(), std::greater<>());
            const std::pair<qint64, int> top = heap.back();
            heap.pop_back();
            if (stale(top))
                continue;
            if (top.second == except) {
                skipped = top;
                continue;
            }
            first = top.second;
            heap.push_back(top);
            std::push_heap(heap.begin(), heap.end(), std::greater<>());
            break;
        }
        if (skipped) {
            heap.push_back(*skipped);
            std::push_heap(heap.begin(), heap.end(), std::greater<>());
        }
        return first;
    }

    void remove(int node)
    {
        unlink(node);
        forget(node);
    }

    void setValues(int node, const FieldRow &row)
    {
        forget(node);
        m_own[node] = row;
        index(node);
    }

    int append(const FieldRow &row)
    {
        const int node = int(m_prev.size());
        m_own[node] = row;
        m_prev.push_back(-1);
        m_next.push_back(-1);
        m_label.push_back(0);
        m_codePlace.push_back(kNowhere);
        m_valuesPlace.push_back(kNowhere);
        insertAfter(node, m_tail);
        index(node);
        return node;
    }

    // Moves a node that is in the list to right after `before` (first for -1, last for `atEnd`);
    // false when it is there already.
    bool place(int node, int before, bool atEnd)
    {
        if (atEnd ? node == m_tail : m_prev[size_t(node)] == before)
            return false;
        unlink(node);
        insertAfter(node, atEnd ? m_tail : before);
        // Its new position in the order of its code, if that order has been built.
        const auto code = m_byCode.find(at(node).dataCode);
        if (code != m_byCode.end() && code->second.ordered)
            pushInOrder(code->second, node);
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
    static constexpr size_t kNowhere = size_t(-1);
    // The gap between the labels of neighbours, which leaves room for many insertions between
    // them, and the smallest gap that relabelling leaves.
    static constexpr qint64 kSpacing = qint64(1) << 32;
    static constexpr qint64 kRoom = qMax(kSpacing >> 16, qint64(2));

    struct CodeNodes
    {
        NodeQueue nodes;
        qsizetype wanted = 0; // how many of them have values meant to stay (see allOfCodeWanted())
        // (label, node) of the fields, as a min-heap by list order, built when first asked for;
        // entries of fields that moved or left stay until they reach the top.
        std::vector<std::pair<qint64, int>> inOrder;
        bool ordered = false;
    };
    struct ValuesNodes
    {
        NodeQueue nodes;
        bool wanted = false; // some change leaves a field with these values in the file
    };

    // Indexes the node under its code and its values, where some change names them.
    void index(int node)
    {
        const FieldRow &row = at(node);
        const auto code = m_byCode.find(row.dataCode);
        if (code == m_byCode.end())
            return;
        m_codePlace[size_t(node)] = code->second.nodes.push(node);
        const auto values = m_byValues.find(row);
        if (values != m_byValues.end()) {
            m_valuesPlace[size_t(node)] = values->second.nodes.push(node);
            code->second.wanted += values->second.wanted;
        }
        if (code->second.ordered)
            pushInOrder(code->second, node);
    }

    void pushInOrder(CodeNodes &code, int node)
    {
        code.inOrder.push_back({m_label[size_t(node)], node});
        std::push_heap(code.inOrder.begin(), code.inOrder.end(), std::greater<>());
    }

    void forget(int node)
    {
        size_t &codePlace = m_codePlace[size_t(node)];
        if (codePlace == kNowhere)
            return;
        const FieldRow &row = at(node);
        CodeNodes &code = m_byCode.at(row.dataCode);
        code.nodes.drop(codePlace);
        codePlace = kNowhere;
        size_t &valuesPlace = m_valuesPlace[size_t(node)];
        if (valuesPlace != kNowhere) {
            ValuesNodes &values = m_byValues.at(row);
            values.nodes.drop(valuesPlace);
            code.wanted -= values.wanted;
            valuesPlace = kNowhere;
        }
    }

    void unlink(int node)
    {
        const int p = m_prev[size_t(node)], n = m_next[size_t(node)];
        (p >= 0 ? m_next[size_t(p)] : m_head) = n;
        (n >= 0 ? m_prev[size_t(n)] : m_tail) = p;
        m_prev[size_t(node)] = m_next[size_t(node)] = -1;
    }

    void insertAfter(int node, int before)
    {
        const int n = before >= 0 ? m_next[size_t(before)] : m_head;
        m_prev[size_t(node)] = before;
        m_next[size_t(node)] = n;
        (before >= 0 ? m_next[size_t(before)] : m_head) = node;
        (n >= 0 ? m_prev[size_t(n)] : m_tail) = node;
        label(node, before, n);
    }

    // Gives the node a label between its neighbours' labels; labels ascend in list order. Where no
    // value is left between them, the node and those after it are relabelled evenly, up to the
    // first node far enough away that every pair of neighbours has room again. So fields added one
    // after another at one place (after the first "Text1") relabel only a few nodes each time.
    void label(int node, int before, int after)
    {
        const qint64 low = before >= 0 ? m_label[size_t(before)] : 0;
        const qint64 high = after >= 0 ? m_label[size_t(after)] : low + 2 * kSpacing;
        if (high - low >= 2) {
            m_label[size_t(node)] = low + (high - low) / 2;
            return;
        }
        qint64 count = 1; // the nodes from `node` up to, not including, `end`
        int end = after;
        while (end >= 0 && m_label[size_t(end)] - low < (count + 1) * kRoom) {
            end = m_next[size_t(end)];
            ++count;
        }
        // After the last node there is unlimited room.
        const qint64 step = end < 0 ? kSpacing : (m_label[size_t(end)] - low) / (count + 1);
        qint64 next = low;
        for (int at = node; at != end; at = m_next[size_t(at)]) {
            m_label[size_t(at)] = next += step;
            const auto code = m_byCode.find(this->at(at).dataCode);
            if (code != m_byCode.end() && code->second.ordered && at != node)
                pushInOrder(code->second, at);
        }
    }

    const SectionRows &m_read;
    std::unordered_map<int, FieldRow> m_own; // fields whose values are no longer those read
    std::vector<int> m_prev, m_next;
    std::vector<qint64> m_label; // ascending in the list's order
    int m_head = -1, m_tail = -1;
    // Each node's place in the queues of its code and of its values; kNowhere where no change
    // names them or the node has left the list.
    std::vector<size_t> m_codePlace, m_valuesPlace;
    std::unordered_map<QByteArray, CodeNodes> m_byCode;
    std::unordered_map<FieldRow, ValuesNodes, RowHash> m_byValues;
};

} // namespace

SectionRows applyChanges(const SectionRows &rows, const QVector<FieldChange> &changes, QVector<ChangeConflict> *conflicts,
                         bool *changed)
{
    FieldList list(rows, changes);
    *changed = false;
    const auto conflict = [&](const FieldRow &expected, int found, bool expectedNone = false) {
        conflicts->append({expected.dataCode, expected, found >= 0 ? std::optional<FieldRow>(list.at(found)) : std::nullopt,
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
        // Already removed, unless a field of its code is there with values that no change leaves in
        // the file.
        const int other = list.firstOfCode(change.field.dataCode);
        if (other >= 0 && !list.allOfCodeWanted(change.field.dataCode))
            conflict(change.field, other);
    }
    for (const FieldChange &change : changes) {
        if (change.kind != FieldChange::Changed)
            continue;
        const int node = list.find(change.old);
        if (node >= 0) {
            list.setValues(node, change.field);
            *changed = true;
        } else if (list.find(change.field) < 0) {
            int standing = list.firstOfCode(change.old.dataCode);
            if (standing < 0)
                standing = list.firstOfCode(change.field.dataCode);
            conflict(change.old, standing);
        }
    }
    // Added and moved fields in the second file's order, so that the field each one goes after
    // is already in place.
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
                continue; // already added: it stays where it is
            if (const int other = list.firstOfCode(change->field.dataCode); other >= 0) {
                conflict(change->field, other, true);
                continue;
            }
            node = list.append(change->field);
            *changed = true;
        } else if (node < 0) {
            conflict(change->field, list.firstOfCode(change->field.dataCode));
            continue;
        }
        const int before = change->after ? list.firstInOrderOfCode(*change->after, node) : -1;
        if (list.place(node, before, change->after && before < 0))
            *changed = true;
    }
    if (!conflicts->isEmpty() || !*changed)
        return rows;
    return list.rows();
}

} // namespace orvanta
