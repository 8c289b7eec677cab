#include "rowalignment.h"

#include <QHashFunctions>

#include <algorithm>
#include <unordered_map>

namespace orvanta {
namespace {

using Matches = std::vector<std::pair<qsizetype, qsizetype>>;

// T: anything compared with ==.
template<typename T>
class Bisection
{
public:
    Bisection(const T *a, const T *b, Matches &matches) : m_a(a), m_b(b), m_matches(matches) {}

    // The matches of a[x0, x1) and b[y0, y1), appended in order.
    void compare(qsizetype x0, qsizetype x1, qsizetype y0, qsizetype y1)
    {
        while (x0 < x1 && y0 < y1 && m_a[x0] == m_b[y0])
            m_matches.emplace_back(x0++, y0++);
        qsizetype suffix = 0;
        while (x0 < x1 - suffix && y0 < y1 - suffix && m_a[x1 - 1 - suffix] == m_b[y1 - 1 - suffix])
            ++suffix;
        if (x0 < x1 - suffix && y0 < y1 - suffix)
            bisect(x0, x1 - suffix, y0, y1 - suffix);
        for (qsizetype i = suffix; i > 0; --i)
            m_matches.emplace_back(x1 - i, y1 - i);
    }

private:
    // Finds a point on a shortest edit path by running one path from each end until they
    // meet, and compares the two halves on each side of it.
    void bisect(qsizetype x0, qsizetype x1, qsizetype y0, qsizetype y1)
    {
        const qsizetype n = x1 - x0, m = y1 - y0;
        const T *a = m_a + x0;
        const T *b = m_b + y0;
        const qsizetype maxD = (n + m + 1) / 2;
        const qsizetype offset = maxD;
        const qsizetype length = 2 * maxD + 2;
        std::vector<qsizetype> forward(size_t(length), -1), backward(size_t(length), -1);
        forward[size_t(offset + 1)] = 0;
        backward[size_t(offset + 1)] = 0;
        const qsizetype delta = n - m;
        const bool front = delta % 2 != 0;
        qsizetype k1start = 0, k1end = 0, k2start = 0, k2end = 0;
        for (qsizetype d = 0; d < maxD; ++d) {
            for (qsizetype k1 = -d + k1start; k1 <= d - k1end; k1 += 2) {
                const qsizetype k1o = offset + k1;
                qsizetype x = (k1 == -d || (k1 != d && forward[size_t(k1o - 1)] < forward[size_t(k1o + 1)]))
                        ? forward[size_t(k1o + 1)] : forward[size_t(k1o - 1)] + 1;
                qsizetype y = x - k1;
                while (x < n && y < m && a[x] == b[y]) {
                    ++x;
                    ++y;
                }
                forward[size_t(k1o)] = x;
                if (x > n) {
                    k1end += 2;
                } else if (y > m) {
                    k1start += 2;
                } else if (front) {
                    const qsizetype k2o = offset + delta - k1;
                    if (k2o >= 0 && k2o < length && backward[size_t(k2o)] != -1 && x >= n - backward[size_t(k2o)]) {
                        split(x0, x1, y0, y1, x, y);
                        return;
                    }
                }
            }
            for (qsizetype k2 = -d + k2start; k2 <= d - k2end; k2 += 2) {
                const qsizetype k2o = offset + k2;
                qsizetype x = (k2 == -d || (k2 != d && backward[size_t(k2o - 1)] < backward[size_t(k2o + 1)]))
                        ? backward[size_t(k2o + 1)] : backward[size_t(k2o - 1)] + 1;
                qsizetype y = x - k2;
                while (x < n && y < m && a[n - x - 1] == b[m - y - 1]) {
                    ++x;
                    ++y;
                }
                backward[size_t(k2o)] = x;
                if (x > n) {
                    k2end += 2;
                } else if (y > m) {
                    k2start += 2;
                } else if (!front) {
                    const qsizetype k1o = offset + delta - k2;
                    if (k1o >= 0 && k1o < length && forward[size_t(k1o)] != -1) {
                        const qsizetype fx = forward[size_t(k1o)];
                        const qsizetype fy = offset + fx - k1o;
                        if (fx >= n - x) {
                            split(x0, x1, y0, y1, fx, fy);
                            return;
                        }
                    }
                }
            }
        }
        // Nothing in common.
    }

    void split(qsizetype x0, qsizetype x1, qsizetype y0, qsizetype y1, qsizetype x, qsizetype y)
    {
        compare(x0, x0 + x, y0, y0 + y);
        compare(x0 + x, x1, y0 + y, y1);
    }

    const T *m_a;
    const T *m_b;
    Matches &m_matches;
};

bool sameContent(const FieldRow &x, const FieldRow &y)
{
    return x.dataCode == y.dataCode && x.name == y.name && x.dictionary == y.dictionary;
}

// Rows as keys of a hash table without a key built for each of them.
struct ContentHash
{
    size_t operator()(const FieldRow *row) const { return size_t(qHashMulti(0, row->dataCode, row->name, row->dictionary)); }
};
struct ContentEqual
{
    bool operator()(const FieldRow *x, const FieldRow *y) const { return sameContent(*x, *y); }
};

// A row as the bisection compares it: by its hash first, so that rows that differ seldom have
// their values compared, and no table of a million rows is built to number them.
struct RowKey
{
    size_t hash;
    const FieldRow *row;
    bool operator==(const RowKey &other) const { return hash == other.hash && sameContent(*row, *other.row); }
};

template<typename Key, typename KeyOf>
void number(const SectionRows &a, const std::vector<qsizetype> &ia, const SectionRows &b,
            const std::vector<qsizetype> &ib, std::vector<int> &na, std::vector<int> &nb, KeyOf keyOf)
{
    // Not QHash: it cannot report running out of memory while it grows, while std's containers
    // throw bad_alloc.
    std::unordered_map<Key, int> numbers;
    const auto numberOf = [&](const FieldRow &row) {
        const auto inserted = numbers.emplace(keyOf(row), int(numbers.size()));
        return inserted.first->second;
    };
    na.clear();
    nb.clear();
    for (const qsizetype i : ia)
        na.push_back(numberOf(a.at(i)));
    for (const qsizetype j : ib)
        nb.push_back(numberOf(b.at(j)));
}

} // namespace

Matches longestCommonSubsequence(const std::vector<int> &a, const std::vector<int> &b)
{
    Matches matches;
    Bisection<int>(a.data(), b.data(), matches).compare(0, qsizetype(a.size()), 0, qsizetype(b.size()));
    return matches;
}

QVector<RowChange> alignRows(const SectionRows &a, const SectionRows &b)
{
    // Equal rows at both ends are matched as they stand, as the bisection would match them: only
    // the rows between are bisected. A section compared with itself costs one pass.
    qsizetype prefix = 0;
    while (prefix < a.size() && prefix < b.size() && sameContent(a.at(prefix), b.at(prefix)))
        ++prefix;
    qsizetype suffix = 0;
    while (prefix < a.size() - suffix && prefix < b.size() - suffix
           && sameContent(a.at(a.size() - 1 - suffix), b.at(b.size() - 1 - suffix)))
        ++suffix;
    Matches same;
    same.reserve(size_t(prefix + suffix));
    for (qsizetype i = 0; i < prefix; ++i)
        same.emplace_back(i, i);
    const qsizetype middleA = a.size() - suffix - prefix, middleB = b.size() - suffix - prefix;
    if (middleA > 0 && middleB > 0) {
        const auto keysOf = [prefix](const SectionRows &rows, qsizetype count) {
            std::vector<RowKey> keys;
            keys.reserve(static_cast<size_t>(count));
            for (qsizetype i = 0; i < count; ++i) {
                const FieldRow &row = rows.at(prefix + i);
                keys.push_back({ContentHash()(&row), &row});
            }
            return keys;
        };
        const std::vector<RowKey> ka = keysOf(a, middleA), kb = keysOf(b, middleB);
        const size_t first = same.size();
        Bisection<RowKey>(ka.data(), kb.data(), same).compare(0, middleA, 0, middleB);
        for (size_t m = first; m < same.size(); ++m) {
            same[m].first += prefix;
            same[m].second += prefix;
        }
    }
    for (qsizetype k = suffix; k > 0; --k)
        same.emplace_back(a.size() - k, b.size() - k);

    // partnerOfA[i]: the row of b that row i of a stays, moves or changes into; -1 for none.
    std::vector<qsizetype> partnerOfA(size_t(a.size()), -1), partnerOfB(size_t(b.size()), -1);
    std::vector<bool> anchored(size_t(a.size()), false);
    for (const auto &[i, j] : same) {
        partnerOfA[size_t(i)] = j;
        partnerOfB[size_t(j)] = i;
        anchored[size_t(i)] = true;
    }

    // The numbers of the contents of the rows still unmatched, which are all the moves look at.
    std::vector<int> na(size_t(a.size()), -1), nb(size_t(b.size()), -1);
    {
        // Not QHash: it cannot report running out of memory while it grows, while std's
        // containers throw bad_alloc.
        std::unordered_map<const FieldRow *, int, ContentHash, ContentEqual> numbers;
        const auto numberOf = [&](const FieldRow &row) { return numbers.emplace(&row, int(numbers.size())).first->second; };
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (partnerOfA[size_t(i)] < 0)
                na[size_t(i)] = numberOf(a.at(i));
        }
        for (qsizetype j = 0; j < b.size(); ++j) {
            if (partnerOfB[size_t(j)] < 0)
                nb[size_t(j)] = numberOf(b.at(j));
        }
    }

    // Moves: rows of equal content that are still unmatched, paired in order: the first one left
    // in a with the first one left in b.
    std::unordered_map<int, std::vector<qsizetype>> leftInA;
    for (qsizetype i = a.size() - 1; i >= 0; --i) {
        if (partnerOfA[size_t(i)] < 0)
            leftInA[na[size_t(i)]].push_back(i);
    }
    for (qsizetype j = 0; j < b.size(); ++j) {
        if (partnerOfB[size_t(j)] >= 0)
            continue;
        const auto found = leftInA.find(nb[size_t(j)]);
        if (found == leftInA.end() || found->second.empty())
            continue;
        const qsizetype i = found->second.back();
        found->second.pop_back();
        partnerOfA[size_t(i)] = j;
        partnerOfB[size_t(j)] = i;
    }

    // Changes within each gap between rows that stayed: first rows of the same data code, in
    // order, and then, between those pairs, rows at the same position.
    QVector<std::pair<qsizetype, qsizetype>> changed;
    const auto pairGap = [&](qsizetype ax0, qsizetype ax1, qsizetype by0, qsizetype by1) {
        std::vector<qsizetype> ia, ib;
        for (qsizetype i = ax0; i < ax1; ++i) {
            if (partnerOfA[size_t(i)] < 0)
                ia.push_back(i);
        }
        for (qsizetype j = by0; j < by1; ++j) {
            if (partnerOfB[size_t(j)] < 0)
                ib.push_back(j);
        }
        if (ia.empty() || ib.empty())
            return;
        std::vector<int> ca, cb;
        number<QByteArray>(a, ia, b, ib, ca, cb, [](const FieldRow &row) { return row.dataCode; });
        Matches byCode = longestCommonSubsequence(ca, cb);
        byCode.emplace_back(qsizetype(ia.size()), qsizetype(ib.size())); // the gap's end closes the last run
        qsizetype pa = 0, pb = 0;
        for (const auto &[ka, kb] : byCode) {
            for (; pa < ka && pb < kb; ++pa, ++pb)
                changed.append({ia[size_t(pa)], ib[size_t(pb)]});
            if (ka < qsizetype(ia.size()))
                changed.append({ia[size_t(ka)], ib[size_t(kb)]});
            pa = ka + 1;
            pb = kb + 1;
        }
    };
    qsizetype pa = 0, pb = 0;
    for (const auto &[i, j] : same) {
        pairGap(pa, i, pb, j);
        pa = i + 1;
        pb = j + 1;
    }
    pairGap(pa, a.size(), pb, b.size());
    for (const auto &[i, j] : changed) {
        partnerOfA[size_t(i)] = j;
        partnerOfB[size_t(j)] = i;
    }
    // Rows that moved and changed: the remaining unmatched rows of equal data code, across gaps,
    // paired in order.
    const qsizetype changedInGaps = changed.size();
    std::unordered_map<QByteArray, std::vector<qsizetype>> codeLeftInA;
    for (qsizetype i = a.size() - 1; i >= 0; --i) {
        if (partnerOfA[size_t(i)] < 0)
            codeLeftInA[a.at(i).dataCode].push_back(i);
    }
    for (qsizetype j = 0; j < b.size() && !codeLeftInA.empty(); ++j) {
        if (partnerOfB[size_t(j)] >= 0)
            continue;
        const auto found = codeLeftInA.find(b.at(j).dataCode);
        if (found == codeLeftInA.end() || found->second.empty())
            continue;
        const qsizetype i = found->second.back();
        found->second.pop_back();
        partnerOfA[size_t(i)] = j;
        partnerOfB[size_t(j)] = i;
        changed.append({i, j});
    }

    // The changes in the order of b; a removed row comes just before the row of b that follows
    // the place where it stood.
    QVector<RowChange> changes;
    qsizetype nextA = 0;
    // For each row of a: 1 changed within its gap (in the same order in both files), 2 changed
    // and moved, 0 neither.
    std::vector<char> changeKind(size_t(a.size()), 0);
    for (qsizetype c = 0; c < changed.size(); ++c)
        changeKind[size_t(changed.at(c).first)] = c < changedInGaps ? 1 : 2;
    const auto removedUpTo = [&](qsizetype end) {
        for (; nextA < end; ++nextA) {
            if (partnerOfA[size_t(nextA)] < 0)
                changes.append({RowChange::Removed, nextA, -1});
        }
    };
    for (qsizetype j = 0; j < b.size(); ++j) {
        const qsizetype i = partnerOfB[size_t(j)];
        if (i >= 0 && anchored[size_t(i)]) {
            removedUpTo(i + 1);
        } else if (i >= 0 && changeKind[size_t(i)] == 1) {
            removedUpTo(i);
            changes.append({RowChange::Changed, i, j});
        } else if (i >= 0 && changeKind[size_t(i)] == 2) {
            changes.append({RowChange::Changed, i, j});
        } else if (i >= 0) {
            changes.append({RowChange::Moved, i, j});
        } else {
            changes.append({RowChange::Added, -1, j});
        }
    }
    removedUpTo(a.size());
    return changes;
}

} // namespace orvanta
