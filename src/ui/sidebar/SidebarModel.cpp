/*
 * Holds the sidebar's two-level tree as a vector of group nodes, each with its child rows, and
 * serves it to Qt views. An index records its level in internalId: 0 for a group, or the group's
 * row plus one for a child. node() and parent() therefore find a node by position, without
 * pointers into the vector that setNodes replaces. setNodes compares row identities through
 * sameRows. It resets the model only when they differ; otherwise it swaps the data in and emits
 * dataChanged. setButtonWords adds spoken words to one row's accessible text.
 */
#include "ui/sidebar/SidebarModel.h"

#include "app/state/AppState.h"
#include "app/text/L10n.h"

#include <algorithm>
#include <utility>

namespace tarn {
namespace {

// A child's internal ID is its group's row + 1; a group's is 0.
constexpr quintptr kGroupLevel = 0;

}  // namespace

SidebarModel::SidebarModel(QObject* parent)
    : QAbstractItemModel(parent)
{
}

std::vector<SidebarNode> SidebarModel::nodesOf(const AppState& state)
{
    std::vector<SidebarNode> groups;
    // The favourites group and the favourite-folders group appear only when non-empty; account
    // groups below appear even with no buckets.
    if (std::vector<BucketConfig> favorites = state.favoriteBuckets(); !favorites.empty()) {
        std::vector<SidebarNode> rows;
        rows.reserve(favorites.size());
        for (BucketConfig& bucket : favorites) {
            // Each bucket moves out of the local copy into its row node.
            rows.push_back(SidebarNode::bucketRow(std::move(bucket)));
        }
        groups.push_back(SidebarNode::group(L10n::t(QStringLiteral("favorites")), "favorites", std::move(rows)));
    }
    if (const std::vector<FavoriteDirectoryItem> folders = state.favoriteDirectoryItems(); !folders.empty()) {
        std::vector<SidebarNode> rows;
        rows.reserve(folders.size());
        for (const FavoriteDirectoryItem& item : folders) {
            rows.push_back(SidebarNode::favoriteDirectoryRow(item));
        }
        groups.push_back(SidebarNode::group(L10n::t(QStringLiteral("favorite_directories")), "favoriteDirectories",
                                            std::move(rows)));
    }
    for (const StorageProfile& profile : state.config().profiles) {
        std::vector<SidebarNode> rows;
        for (BucketConfig& bucket : state.buckets(profile)) {
            rows.push_back(SidebarNode::bucketRow(std::move(bucket)));
        }
        // The "profile:" prefix of the key is what data() tests to describe a group as an account.
        groups.push_back(SidebarNode::group(QString::fromStdString(profile.name), "profile:" + profile.id.toString(),
                                            std::move(rows)));
    }
    return groups;
}

bool SidebarModel::setNodes(std::vector<SidebarNode> groups, const std::vector<Uuid>& favoriteBucketIDs)
{
    std::unordered_set<Uuid> favorites(favoriteBucketIDs.begin(), favoriteBucketIDs.end());
    // A different set, count or order of identities resets the model; the view's expansion,
    // selection and current index go with it, which the true result reports.
    if (!sameRows(m_groups, groups)) {
        beginResetModel();
        m_groups = std::move(groups);
        m_favorites = std::move(favorites);
        endResetModel();
        return true;
    }
    // With equal nodes and favourites, nothing is emitted at all.
    if (groups == m_groups && favorites == m_favorites) {
        return false;
    }
    m_groups = std::move(groups);
    m_favorites = std::move(favorites);
    // Names, display names and stars may have changed; every row is repainted.
    for (int row = 0; row < static_cast<int>(m_groups.size()); ++row) {
        const QModelIndex group = index(row, 0);
        emit dataChanged(group, group);
        if (const int children = rowCount(group); children > 0) {
            emit dataChanged(index(0, 0, group), index(children - 1, 0, group));
        }
    }
    return false;
}

const SidebarNode* SidebarModel::node(const QModelIndex& index) const
{
    // An index from another model gives null rather than a node of this one.
    if (!index.isValid() || index.model() != this) {
        return nullptr;
    }
    // The row and internalId must come from index() against the current groups; neither is
    // range-checked here. Example: internalId 3 means group 2's children.
    if (index.internalId() == kGroupLevel) {
        return &m_groups[static_cast<std::size_t>(index.row())];
    }
    const SidebarNode& group = m_groups[index.internalId() - 1];
    return &group.children[static_cast<std::size_t>(index.row())];
}

QModelIndex SidebarModel::firstBucketIndex(const Uuid& bucketID) const
{
    for (std::size_t g = 0; g < m_groups.size(); ++g) {
        const std::vector<SidebarNode>& children = m_groups[g].children;
        for (std::size_t c = 0; c < children.size(); ++c) {
            if (children[c].kind == SidebarNode::Kind::bucket && children[c].bucket.id == bucketID) {
                // Example: the bucket at child 4 of group 1 gives createIndex(4, 0, 2).
                return createIndex(static_cast<int>(c), 0, static_cast<quintptr>(g + 1));
            }
        }
    }
    return {};
}

QModelIndex SidebarModel::index(int row, int column, const QModelIndex& parent) const
{
    // hasIndex checks row and column against rowCount and columnCount of the parent; a child's
    // parent has no rows, so no third level is ever created.
    if (!hasIndex(row, column, parent)) {
        return {};
    }
    if (!parent.isValid()) {
        return createIndex(row, column, kGroupLevel);
    }
    return createIndex(row, column, static_cast<quintptr>(parent.row() + 1));
}

QModelIndex SidebarModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == kGroupLevel) {
        return {};
    }
    // Example: a child with internalId 3 has group row 2 as its parent.
    return createIndex(static_cast<int>(child.internalId() - 1), 0, kGroupLevel);
}

int SidebarModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid()) {
        return static_cast<int>(m_groups.size());
    }
    // Children have a nonzero id and report no rows; other columns report none either.
    if (parent.column() != 0 || parent.internalId() != kGroupLevel) {
        return 0;
    }
    return static_cast<int>(m_groups[static_cast<std::size_t>(parent.row())].children.size());
}

int SidebarModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant SidebarModel::data(const QModelIndex& index, int role) const
{
    const SidebarNode* item = node(index);
    if (item == nullptr) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return item->text();
    case kindRole:
        return static_cast<int>(item->kind);
    case favoriteRole:
        // Only a bucket row can be a favourite; folder and group rows are always false.
        return item->kind == SidebarNode::Kind::bucket && isFavorite(item->bucket.id);
    case Qt::AccessibleTextRole: {
        // A group speaks its title, while a row speaks its display text.
        QString text = item->kind == SidebarNode::Kind::group ? item->title : item->text();
        // The button words follow only the one row they were set for, after the a11y_pause text.
        if (index == m_buttonRow && !m_buttonWords.isEmpty()) {
            text += L10n::t(QStringLiteral("a11y_pause")) + m_buttonWords;
        }
        return text;
    }
    case Qt::AccessibleDescriptionRole:
        switch (item->kind) {
        case SidebarNode::Kind::group:
            // The favourites and folder groups get no description, only account groups do.
            return item->groupKey.starts_with("profile:") ? L10n::t(QStringLiteral("a11y_account")) : QString();
        case SidebarNode::Kind::bucket:
            return L10n::t(isFavorite(item->bucket.id) ? QStringLiteral("a11y_bucket_starred")
                                                        : QStringLiteral("a11y_bucket"));
        case SidebarNode::Kind::favoriteDirectory:
            return L10n::t(QStringLiteral("favorite_directory"));
        }
        return {};
    default:
        return {};
    }
}

void SidebarModel::setButtonWords(const QModelIndex& row, const QString& words)
{
    // The old row is kept so both it and the new row re-announce their accessible text. Empty
    // words clear the row, so no row speaks any.
    const QPersistentModelIndex before = m_buttonRow;
    m_buttonRow = words.isEmpty() ? QPersistentModelIndex() : QPersistentModelIndex(row);
    m_buttonWords = words;
    for (const QModelIndex& changed : {QModelIndex(before), row}) {
        if (changed.isValid()) {
            emit dataChanged(changed, changed, {Qt::AccessibleTextRole});
        }
    }
}

Qt::ItemFlags SidebarModel::flags(const QModelIndex& index) const
{
    const SidebarNode* item = node(index);
    if (item == nullptr) {
        return Qt::NoItemFlags;
    }
    // Group headers are enabled (they can be collapsed) but never selected.
    if (item->kind == SidebarNode::Kind::group) {
        return Qt::ItemIsEnabled;
    }
    // A row is never a parent, which keeps the tree at two levels.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// std::equal with both ranges is false on different lengths. So the group count, each group's
// child count and every identity, in order, must match. Example: starring the first favourite adds
// a favourites group, and the group count differs.
bool SidebarModel::sameRows(const std::vector<SidebarNode>& a, const std::vector<SidebarNode>& b)
{
    auto sameIdentities = [](const std::vector<SidebarNode>& x, const std::vector<SidebarNode>& y) {
        return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                          [](const SidebarNode& n, const SidebarNode& m) { return n.identity() == m.identity(); });
    };
    if (!sameIdentities(a, b)) {
        return false;
    }
    // The first check proved equal lengths, so b[g] exists for every g.
    for (std::size_t g = 0; g < a.size(); ++g) {
        if (!sameIdentities(a[g].children, b[g].children)) {
            return false;
        }
    }
    return true;
}

}  // namespace tarn
