/*
 * Builds the room tree without its widget and keeps the state of its boxes. The tree is a flat
 * list in which each node stores its parent's index; addNode only appends, so a parent always
 * comes before its children, and children, find and applyCheckChanges rely on that. BuildRoomTree
 * adds the three roots, then reads states, types and buildings with their floors. The caller then
 * sets boxes with setChecked, spreads them with applyCheckChanges, carries them over a rebuild
 * with keepBoxesOf and reads the result through choice.
 */
#include "frontdesk/RoomTree.h"

#include "core/DbSchema.h"
#include "core/Language.h"
#include "core/SqlStatements.h"
#include "core/TextNumbers.h"
#include "hotel/RoomLookup.h"

#include <QHash>
#include <QSqlQuery>

namespace {

using namespace Db::Tables;

// In the tree BuildRoomTree builds, only these kinds have children, so only they pass a changed
// box on.
bool cascades(TTreetype kind)
{
    return kind == TTreetype::Room || kind == TTreetype::Building || kind == TTreetype::RoomType
           || kind == TTreetype::RoomState;
}

// The ground floor always shows its fixed name. Any other floor takes its catalogue name, or its
// number when the catalogue has none or an empty one: floor 3 without a row shows "3".
QString floorText(int floor, const QHash<int, QString> &names)
{
    if (floor == F::GroundFloor)
        return F::GroundFloorName;
    const QString name = names.value(floor);
    return name.isEmpty() ? QString::number(floor) : name;
}

QHash<int, QString> floorNames(const QSqlDatabase &db)
{
    QHash<int, QString> names;
    QSqlQuery query = Sql::run(db, QStringLiteral("SELECT %1, %2 FROM %3").arg(F::floor_id, F::floor_name, F::table));
    while (query.next())
        names.insert(Sql::toInt(query.value(0)), query.value(1).toString());
    return names;
}

void addStates(const QSqlDatabase &db, TRoomTree &tree, int parent)
{
    QSqlQuery query = Sql::run(db, QStringLiteral("SELECT %1, %2 FROM %3 GROUP BY %1, %2 ORDER BY %1")
                                       .arg(RS::ID, RS::state_title, RS::table));
    while (query.next()) {
        const int id = Sql::toInt(query.value(0));
        // Only ids within the state images get one. State 2 gives image ImageFirstState + 2, while
        // a negative or too large id gets none.
        const int image = id >= 0 && id < kRoomStateCount ? TRoomTree::ImageFirstState + id : -1;
        tree.addNode(parent, {TTreetype::ChildState, id, query.value(1).toString(), true}, image);
    }
}

void addRoomTypes(const QSqlDatabase &db, TRoomTree &tree, int parent)
{
    QSqlQuery query =
        Sql::run(db,
                 QStringLiteral("SELECT %1, %2 FROM %3 GROUP BY %1, %2 ORDER BY %2").arg(T::ID, T::title, T::table));
    while (query.next())
        tree.addNode(parent, {TTreetype::ChildType, Sql::toInt(query.value(0)), query.value(1).toString(), true}, -1);
}

void addBuildings(const QSqlDatabase &db, TRoomTree &tree, int parent)
{
    const QHash<int, QString> names = floorNames(db);
    const QList<TBuildingChoice> buildings = RoomLookup(db).GetBuildings();
    // Every building's floors, the highest first, in one pass over the
    // rooms: a pass per building read a large hotel's rooms as many times.
    QHash<int, QList<QVariant>> floorsOf;
    QSqlQuery floors = Sql::run(db, QStringLiteral("SELECT DISTINCT %1, %2 FROM %3 ORDER BY %1, %2 DESC")
                                        .arg(R::building, R::floor, R::table));
    while (floors.next())
        if (!floors.value(0).isNull())
            floorsOf[Sql::toInt(floors.value(0))].append(floors.value(1));
    for (const auto &[id, name] : buildings) {
        const int building = tree.addNode(parent, {TTreetype::Building, id, name, true}, TRoomTree::ImageBuilding);
        // A building with no rooms gets an empty list and so no floor nodes.
        for (const QVariant &value : floorsOf.value(id)) {
            const int floor = Sql::toInt(value);
            // The building id goes with each floor, so find and choice tell floor 2 of one
            // building from floor 2 of another.
            tree.addNode(building, {TTreetype::Floor, floor, floorText(floor, names), true}, TRoomTree::ImageNode, id);
        }
    }
}

}

// Type and state boxes are not looked at here; they are carried in Filter instead.
bool TRoomTreeChoice::shows(const TRoomRec &room) const
{
    return !HiddenBuildings.contains(room.Building) && !HiddenFloors.contains({room.Building, room.Floor});
}

QList<int> TRoomTree::children(int index) const
{
    QList<int> result;
    for (int i = index + 1; i < count(); ++i)
        if (FNodes[i].Parent == index)
            result.append(i);
    return result;
}

int TRoomTree::root(TTreetype kind) const
{
    for (int i = 0; i < count(); ++i)
        if (FNodes[i].Parent < 0 && FNodes[i].Data.Treetype == kind)
            return i;
    return -1;
}

int TRoomTree::find(TTreetype kind, int id, int building) const
{
    for (int i = 0; i < count(); ++i) {
        const TRoomTreeNode &node = FNodes[i];
        // The building is compared only for floors; for other kinds the building argument is
        // ignored. The first match wins.
        if (node.Data.Treetype == kind && node.Data.id == id && (kind != TTreetype::Floor || node.Building == building))
            return i;
    }
    return -1;
}

int TRoomTree::addNode(int parent, const TTreeRoom &data, int image, int building)
{
    TRoomTreeNode node;
    node.Data = data;
    node.Parent = parent;
    node.Image = image;
    node.Building = building;
    node.Checked = data.bChecked;
    FNodes.append(node);
    return count() - 1;
}

void TRoomTree::setAllChecked(bool checked)
{
    for (TRoomTreeNode &node : FNodes) {
        node.Checked = checked;
        node.Data.bChecked = checked;
    }
}

void TRoomTree::keepBoxesOf(const TRoomTree &earlier)
{
    for (TRoomTreeNode &node : FNodes) {
        // Non-floor nodes carry building 0, and find ignores the building for them, so they match
        // on kind and id alone.
        const int before = earlier.find(node.Data.Treetype, node.Data.id, node.Building);
        if (before < 0)
            continue;
        node.Checked = earlier.node(before).Checked;
        // The box is taken as seen, so the carried-over box does not cascade on the next
        // applyCheckChanges.
        node.Data.bChecked = node.Checked;
    }
}

QList<int> TRoomTree::applyCheckChanges()
{
    QList<int> changed;
    // Index order makes the cascade deep. Clearing the buildings root clears each building and
    // lists it; when the loop reaches a building, its seen state still differs, so it clears its
    // floors too.
    for (int i = 0; i < count(); ++i) {
        TRoomTreeNode &node = FNodes[i];
        if (node.Checked != node.Data.bChecked && cascades(node.Data.Treetype)) {
            for (int child : children(i)) {
                if (FNodes[child].Checked != node.Checked) {
                    FNodes[child].Checked = node.Checked;
                    changed.append(child);
                }
            }
        }
        // Children changed above get their seen state when the loop reaches them, since they have
        // larger indexes.
        FNodes[i].Data.bChecked = FNodes[i].Checked;
    }
    return changed;
}

// Types and states are listed when checked, buildings and floors when cleared; root nodes add
// nothing.
TRoomTreeChoice TRoomTree::choice() const
{
    TRoomTreeChoice result;
    for (const TRoomTreeNode &node : FNodes) {
        switch (node.Data.Treetype) {
        case TTreetype::ChildType:
            if (node.Checked)
                result.Filter.RoomTypes.append(node.Data.id);
            break;
        case TTreetype::ChildState:
            if (node.Checked)
                result.Filter.RoomStates.append(node.Data.id);
            break;
        case TTreetype::Building:
            if (!node.Checked)
                result.HiddenBuildings.insert(node.Data.id);
            break;
        case TTreetype::Floor:
            if (!node.Checked)
                result.HiddenFloors.insert({node.Building, node.Data.id});
            break;
        default: break;
        }
    }
    return result;
}

TRoomTreeTexts TRoomTreeTexts::fromLanguage()
{
    return {VelLang.GetValue(TextAllBuildings), VelLang.GetValue(TextAllRoomTypes), VelLang.GetValue(TextRoomStates)};
}

TRoomTreeBuild BuildRoomTree(const QSqlDatabase &db, const TRoomTreeTexts &texts)
{
    TRoomTreeBuild build;
    TRoomTree &tree = build.Tree;
    const int rooms = tree.addNode(-1, {TTreetype::Room, 0, texts.Rooms, true}, TRoomTree::ImageBuildings);
    const int types = tree.addNode(-1, {TTreetype::RoomType, 1, texts.RoomTypes, true}, TRoomTree::ImageNode);
    const int states = tree.addNode(-1, {TTreetype::RoomState, 2, texts.RoomStates, true}, TRoomTree::ImageAllStates);
    // The reads run states, then types, then buildings. A DbError stops the rest, so a failed type
    // read leaves no buildings.
    try {
        addStates(db, tree, states);
        tree.setExpanded(states, true);
        addRoomTypes(db, tree, types);
        tree.setExpanded(types, true);
        addBuildings(db, tree, rooms);
    } catch (const DbError &e) {
        build.ok = false;
        build.error = e.message();
    }
    // This runs after the try, so even a partial tree has every box set and seen.
    tree.setAllChecked(true);
    return build;
}
