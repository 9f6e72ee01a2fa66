/*
 * Checks the filter tree of the room grid. BuildRoomTree reads the room-state, room-type and floor
 * catalogues and creates three roots: buildings, room types and states. setChecked marks a box;
 * applyCheckChanges then copies each changed box down to its descendants and returns the indexes
 * it changed. choice() turns the boxes into a type and state filter plus the buildings and floors
 * to hide. RoomReload::fill uses that filter to fill TRoomModel. Database tests run once per
 * engine, and RoomReload::legend counts rooms per state.
 */
#include "frontdesk/RoomModel.h"
#include "frontdesk/RoomReload.h"
#include "frontdesk/RoomTree.h"

#include "support/LookupFixture.h"
#include "support/ShownRooms.h"

#include <QTest>

using Boxes = QList<QPair<int, int>>;   // (kind, id) of tree boxes

namespace {

// Names of the three roots: buildings, room types and states; the buildings root takes the first.
const TRoomTreeTexts kTexts{QStringLiteral("All buildings"), QStringLiteral("All room types"),
                            QStringLiteral("Room state")};

// The fixture hotel with names for the catalogues and rooms in several states.
void stockHotel(LookupFixture &f)
{
    // Each title's list index is its state ID, 0 to 6.
    const QStringList states{QStringLiteral("Vacant"),   QStringLiteral("Out of order"), QStringLiteral("Booked"),
                             QStringLiteral("Reserved"), QStringLiteral("Dirty"),        QStringLiteral("Occupied"),
                             QStringLiteral("Expired")};
    for (int id = 0; id < states.size(); ++id)
        f.exec(QStringLiteral("UPDATE roomstatetype SET state_title = ? WHERE ID = ?"), {states[id], id});
    // Type IDs start at 1, so the title at index id - 1 is stored.
    const QStringList types{QStringLiteral("Suite"), QStringLiteral("Double"), QStringLiteral("Single"),
                            QStringLiteral("Attic")};
    for (int id = 1; id <= types.size(); ++id)
        f.exec(QStringLiteral("UPDATE roomtype SET title = ? WHERE ID = ?"), {types[id - 1], id});
    f.exec(QStringLiteral("UPDATE floor SET floor_name = ? WHERE floor_id = ?"), {QStringLiteral("First"), 1});
    // Floor 3 gets an empty name, so the tree shows its number, "3".
    f.exec(QStringLiteral("UPDATE floor SET floor_name = ? WHERE floor_id = ?"), {QString(""), 3});
    // Gives five rooms their own state; the other five keep state 0, which the legend test counts
    // as 5.
    const QList<QPair<int, int>> roomStates{{101, Occupied}, {102, Dirty}, {201, Expiry}, {202, Booked}, {301, Bad}};
    for (const auto &[room, state] : roomStates)
        f.exec(QStringLiteral("UPDATE roominfo SET roomstate = ? WHERE room = ?"), {state, room});
}

// Names of a node's direct children, in tree order.
QStringList childNames(const TRoomTree &tree, int node)
{
    QStringList names;
    for (int child : tree.children(node))
        names << tree.node(child).Data.name;
    return names;
}

// The tree of the fixture hotel, built without a database.
TRoomTree smallTree()
{
    TRoomTree tree;
    // addNode returns the new index, and parent -1 makes a root. The order here fixes the indexes:
    // roots 0, 1, 2; states 3 to 9; types 10 and 11; building 1 at 12 with floors 13 and 14;
    // building 2 at 15 with floors 16 and 17.
    const int rooms = tree.addNode(-1, {TTreetype::Room, 0, QStringLiteral("rooms"), true}, 2);
    const int types = tree.addNode(-1, {TTreetype::RoomType, 1, QStringLiteral("types"), true}, 0);
    const int states = tree.addNode(-1, {TTreetype::RoomState, 2, QStringLiteral("states"), true}, 1);
    for (int state = 0; state < kRoomStateCount; ++state)
        tree.addNode(states, {TTreetype::ChildState, state, QString::number(state), true}, 4 + state);
    for (int type = 1; type <= 2; ++type)
        tree.addNode(types, {TTreetype::ChildType, type, QString::number(type), true}, -1);
    for (int building = 1; building <= 2; ++building) {
        const int node = tree.addNode(rooms, {TTreetype::Building, building, QString::number(building), true}, 3);
        for (int floor = 1; floor <= 2; ++floor)
            tree.addNode(node, {TTreetype::Floor, floor, QString::number(floor), true}, 0, building);
    }
    return tree;
}

}

class TestRoomTree : public QObject {
    Q_OBJECT
private slots:
    void buildsTheTreeFromTheCatalogues_data();
    void buildsTheTreeFromTheCatalogues();
    void failingCatalogueKeepsTheNodesSoFar_data();
    void failingCatalogueKeepsTheNodesSoFar();
    void boxChangesReachTheChildren_data();
    void boxChangesReachTheChildren();
    void boxesMakeTheChoice_data();
    void boxesMakeTheChoice();
    void reloadShowsTheChosenRooms_data();
    void reloadShowsTheChosenRooms();
    void legendCountsRoomsPerState_data();
    void legendCountsRoomsPerState();

private:
    void engineRows();
};

// One data function per engine, so each database test runs on every engine.
void TestRoomTree::engineRows() { addEngineRows(); }

void TestRoomTree::buildsTheTreeFromTheCatalogues_data() { engineRows(); }

void TestRoomTree::buildsTheTreeFromTheCatalogues()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    stockHotel(f);

    const TRoomTreeBuild build = BuildRoomTree(f.db(), kTexts);
    QVERIFY2(build.ok, qPrintable(build.error));
    const TRoomTree &tree = build.Tree;

    // Three roots in order, with their texts and images.
    QList<int> roots;
    // A root is a node with a negative Parent.
    for (int i = 0; i < tree.count(); ++i)
        if (tree.node(i).Parent < 0)
            roots << i;
    QCOMPARE(roots.size(), 3);
    QCOMPARE(tree.node(roots[0]).Data.Treetype, TTreetype::Room);
    QCOMPARE(tree.node(roots[0]).Data.name, kTexts.Rooms);
    QCOMPARE(tree.node(roots[0]).Image, TRoomTree::ImageBuildings);
    QCOMPARE(tree.node(roots[1]).Data.Treetype, TTreetype::RoomType);
    QCOMPARE(tree.node(roots[2]).Data.Treetype, TTreetype::RoomState);
    QCOMPARE(tree.node(roots[2]).Image, TRoomTree::ImageAllStates);

    // States by ID with their own images; room types by title.
    const QList<int> states = tree.children(roots[2]);
    QCOMPARE(states.size(), kRoomStateCount);
    for (int i = 0; i < kRoomStateCount; ++i) {
        QCOMPARE(tree.node(states[i]).Data.id, i);
        QCOMPARE(tree.node(states[i]).Image, TRoomTree::ImageFirstState + i);
    }
    QCOMPARE(tree.node(states[5]).Data.name, QStringLiteral("Occupied"));
    // Types are sorted by title, so Attic, ID 4, comes first even though its ID is the highest.
    QCOMPARE(childNames(tree, roots[1]), (QStringList{QStringLiteral("Attic"), QStringLiteral("Double"),
                                                      QStringLiteral("Single"), QStringLiteral("Suite")}));
    QCOMPARE(tree.node(tree.children(roots[1]).first()).Data.id, 4);

    // Buildings by number, each with the floors of its rooms, highest first,
    // named from the floor catalogue; floor 127 is "G", a floor without a
    // name shows its number.
    QCOMPARE(childNames(tree, roots[0]),
             (QStringList{QStringLiteral("Main"), QStringLiteral("East"), QStringLiteral("West")}));
    const QList<int> buildings = tree.children(roots[0]);
    QCOMPARE(childNames(tree, buildings[0]), (QStringList{QStringLiteral("2"), QStringLiteral("First")}));
    // In building 2, floor 127 ("G") comes before floor 2 because floors run highest first.
    QCOMPARE(childNames(tree, buildings[1]), (QStringList{QStringLiteral("G"), QStringLiteral("2")}));
    QCOMPARE(childNames(tree, buildings[2]), QStringList{QStringLiteral("3")});
    const TRoomTreeNode &floorG = tree.node(tree.children(buildings[1]).first());
    QCOMPARE(floorG.Data.Treetype, TTreetype::Floor);
    QCOMPARE(floorG.Data.id, 127);
    QCOMPARE(floorG.Building, 2);

    // Every box is set and seen; the type and state roots are open.
    for (const TRoomTreeNode &node : tree.nodes()) {
        QVERIFY(node.Checked);
        QVERIFY(node.Data.bChecked);
    }
    QVERIFY(tree.node(roots[1]).Expanded);
    QVERIFY(tree.node(roots[2]).Expanded);
}

void TestRoomTree::failingCatalogueKeepsTheNodesSoFar_data() { engineRows(); }

void TestRoomTree::failingCatalogueKeepsTheNodesSoFar()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    // With the floor table gone, the floor step fails after states and types are added. The tree
    // keeps those nodes and leaves the buildings root empty.
    f.exec(QStringLiteral("ALTER TABLE floor RENAME TO floor_gone"));

    const TRoomTreeBuild build = BuildRoomTree(f.db(), kTexts);
    QVERIFY(!build.ok);
    QVERIFY(!build.error.isEmpty());
    const TRoomTree &tree = build.Tree;
    QCOMPARE(tree.children(tree.root(TTreetype::RoomState)).size(), kRoomStateCount);
    QCOMPARE(tree.children(tree.root(TTreetype::RoomType)).size(), 4);
    QVERIFY(tree.children(tree.root(TTreetype::Room)).isEmpty());
}

void TestRoomTree::boxChangesReachTheChildren_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("id");
    QTest::addColumn<QList<int>>("cleared");   // node indexes cleared with it
    // smallTree always adds nodes in the same order, so indexes taken here match the tree built in
    // the test.
    const TRoomTree tree = smallTree();
    QList<int> typeChildren = tree.children(tree.root(TTreetype::RoomType));
    QList<int> stateChildren = tree.children(tree.root(TTreetype::RoomState));
    const int building1 = tree.find(TTreetype::Building, 1);
    // For the buildings root, the expected changes are both buildings (12, 15) and all four floors
    // (13, 14, 16, 17).
    QList<int> everythingUnderRooms = tree.children(tree.root(TTreetype::Room));
    for (int building : tree.children(tree.root(TTreetype::Room)))
        everythingUnderRooms << tree.children(building);
    QTest::newRow("room type root") << int(TTreetype::RoomType) << 1 << typeChildren;
    QTest::newRow("state root") << int(TTreetype::RoomState) << 2 << stateChildren;
    QTest::newRow("building") << int(TTreetype::Building) << 1 << tree.children(building1);
    QTest::newRow("buildings root, down to the floors") << int(TTreetype::Room) << 0 << everythingUnderRooms;
    // A leaf has no children, so clearing it changes nothing else.
    QTest::newRow("a state child alone") << int(TTreetype::ChildState) << 3 << QList<int>{};
}

void TestRoomTree::boxChangesReachTheChildren()
{
    QFETCH(int, kind);
    QFETCH(int, id);
    QFETCH(QList<int>, cleared);
    TRoomTree tree = smallTree();
    const int node = tree.find(TTreetype(kind), id);
    QVERIFY(node >= 0);

    tree.setChecked(node, false);
    // The returned indexes are only the descendants changed by the copy, never the clicked node;
    // sorting both lists makes order irrelevant.
    QList<int> changed = tree.applyCheckChanges();
    std::sort(changed.begin(), changed.end());
    std::sort(cleared.begin(), cleared.end());
    QCOMPARE(changed, cleared);
    for (int i = 0; i < tree.count(); ++i) {
        // Every node except the clicked one and its cleared descendants stays set, and Checked and
        // Data.bChecked must agree.
        const bool expected = i != node && !cleared.contains(i);
        QCOMPARE(tree.node(i).Checked, expected);
        QCOMPARE(tree.node(i).Data.bChecked, expected);
    }

    // A click that changed nothing passes nothing on; setting it again
    // sets the children again.
    QVERIFY(tree.applyCheckChanges().isEmpty());
    // Setting the node again sets its descendants again, so the whole tree is back to set.
    tree.setChecked(node, true);
    tree.applyCheckChanges();
    for (const TRoomTreeNode &n : tree.nodes())
        QVERIFY(n.Checked);
}

void TestRoomTree::boxesMakeTheChoice_data()
{
    QTest::addColumn<Boxes>("clear");
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<QList<int>>("hiddenBuildings");
    QTest::addColumn<int>("hiddenFloors");
    // All seven state IDs, as chosen when no state box is cleared.
    const QList<int> allStates{0, 1, 2, 3, 4, 5, 6};
    // clang-format off
    QTest::newRow("all set") << Boxes{} << QList<int>{1, 2} << allStates << QList<int>{} << 0;
    QTest::newRow("one type cleared") << Boxes{{int(TTreetype::ChildType), 2}} << QList<int>{1}
                                      << allStates << QList<int>{} << 0;
    // Clearing the types root clears both types, so the filter holds no type.
    QTest::newRow("no type set") << Boxes{{int(TTreetype::RoomType), 1}} << QList<int>{} << allStates
                                 << QList<int>{} << 0;
    QTest::newRow("states 0 and 5 cleared")
        << Boxes{{int(TTreetype::ChildState), 0}, {int(TTreetype::ChildState), 5}}
        << QList<int>{1, 2} << QList<int>{1, 2, 3, 4, 6} << QList<int>{} << 0;
    // Clearing building 2 hides it and, through the copy down, its two floors.
    QTest::newRow("building 2 cleared") << Boxes{{int(TTreetype::Building), 2}}
                                        << QList<int>{1, 2} << allStates << QList<int>{2} << 2;
    // clang-format on
}

void TestRoomTree::boxesMakeTheChoice()
{
    QFETCH(Boxes, clear);
    QFETCH(QList<int>, types);
    QFETCH(QList<int>, states);
    QFETCH(QList<int>, hiddenBuildings);
    QFETCH(int, hiddenFloors);
    TRoomTree tree = smallTree();
    for (const auto &[kind, id] : clear)
        tree.setChecked(tree.find(TTreetype(kind), id), false);
    tree.applyCheckChanges();

    const TRoomTreeChoice choice = tree.choice();
    QCOMPARE(choice.Filter.RoomTypes, types);
    QCOMPARE(choice.Filter.RoomStates, states);
    QCOMPARE(choice.HiddenBuildings, QSet<int>(hiddenBuildings.cbegin(), hiddenBuildings.cend()));
    QCOMPARE(choice.HiddenFloors.size(), hiddenFloors);
}

void TestRoomTree::reloadShowsTheChosenRooms_data() { engineRows(); }

void TestRoomTree::reloadShowsTheChosenRooms()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    stockHotel(f);
    TRoomTree tree = BuildRoomTree(f.db(), kTexts).Tree;
    TRoomModel model;
    const RoomReload reload(f.db());
    QString error;

    auto apply = [&](int sortKind) {
        // choice() reads the applied boxes, so pending clicks are applied before each reload.
        tree.applyCheckChanges();
        QVERIFY2(reload.fill(model, tree.choice(), sortKind, &error, fixtureNow()), qPrintable(error));
    };

    apply(TRoomModel::SortByRoomNo);
    QCOMPARE(shownRooms(model), (QList<int>{101, 102, 103, 104, 201, 202, 203, 204, 205, 301}));
    // By state, the highest state first.
    apply(TRoomModel::SortByState);
    // Highest state first: 201 (Expiry), 101 (Occupied), 102 (Dirty), 202 (Booked), 301 (Bad).
    QCOMPARE(shownRooms(model).mid(0, 5), (QList<int>{201, 101, 102, 202, 301}));

    // The occupied state cleared, then the building East, then floor 2 of Main.
    tree.setChecked(tree.find(TTreetype::ChildState, Occupied), false);
    apply(TRoomModel::SortByRoomNo);
    QCOMPARE(shownRooms(model), (QList<int>{102, 103, 104, 201, 202, 203, 204, 205, 301}));
    tree.setChecked(tree.find(TTreetype::Building, 2), false);
    apply(TRoomModel::SortByRoomNo);
    // Hiding building 2 removes 202 to 205; 201 stays because it belongs to building 1.
    QCOMPARE(shownRooms(model), (QList<int>{102, 103, 104, 201, 301}));
    // The third argument picks floor 2 of building 1, since floor IDs repeat across buildings.
    tree.setChecked(tree.find(TTreetype::Floor, 2, 1), false);
    apply(TRoomModel::SortByRoomNo);
    QCOMPARE(shownRooms(model), (QList<int>{102, 103, 104, 301}));
    // A hidden room is kept by the model, to come back as it was.
    QVERIFY(model.FindRoomByNo(202));

    // No room type set: no room at all.
    tree.setChecked(tree.root(TTreetype::RoomType), false);
    apply(TRoomModel::SortByRoomNo);
    // No type chosen means no room can match.
    QCOMPARE(model.rowCount(), 0);

    // Everything set again.
    tree.setAllChecked(false);
    tree.applyCheckChanges();
    for (int i = 0; i < tree.count(); ++i)
        tree.setChecked(i, true);
    apply(TRoomModel::SortByRoomNo);
    QCOMPARE(model.rowCount(), 10);

    // A failing query leaves the grid as it was.
    f.exec(QStringLiteral("ALTER TABLE roominfo RENAME TO roominfo_gone"));
    // fill returns false with an error text and leaves the model's rows as they were.
    QVERIFY(!reload.fill(model, tree.choice(), TRoomModel::SortByRoomNo, &error, fixtureNow()));
    QVERIFY(!error.isEmpty());
    QCOMPARE(model.rowCount(), 10);
}

void TestRoomTree::legendCountsRoomsPerState_data() { engineRows(); }

void TestRoomTree::legendCountsRoomsPerState()
{
    QFETCH(Engine, engine);
    LookupFixture f;
    OPEN_FIXTURE(f, engine);
    f.buildHotel();
    stockHotel(f);

    const std::optional<TRoomLegend> legend = RoomReload(f.db()).legend();
    QVERIFY(legend);
    QCOMPARE(legend->TotalRooms, 10);
    // Five rooms in state 0 and one in each state set by stockHotel; state 3 has none.
    const std::array<int, kRoomStateCount> expected{5, 1, 1, 0, 1, 1, 1};
    QCOMPARE(legend->StateCounts, expected);

    f.exec(QStringLiteral("ALTER TABLE roominfo RENAME TO roominfo_gone"));
    QString error;
    // On a failing query legend returns an empty optional and fills the error.
    QVERIFY(!RoomReload(f.db()).legend(&error));
    QVERIFY(!error.isEmpty());
}

QTEST_GUILESS_MAIN(TestRoomTree)
#include "tst_roomtree.moc"
