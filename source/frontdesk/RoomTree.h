#pragma once

#include "frontdesk/Room.h"
#include "frontdesk/RoomQuery.h"

#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

// The kind of a node of the main window's room tree.
enum class TTreetype { Room = 0, Building = 1, Floor = 2, RoomType = 3, ChildType = 4, RoomState = 5, ChildState = 6 };

// What a node stands for, and the last state of its box that the filter saw.
struct TTreeRoom {
    TTreetype Treetype = TTreetype::Room;
    int id = 0;
    QString name;
    bool bChecked = true;
};

// One node of the room tree. Parent always comes before its children in
// TRoomTree::nodes(), so one pass in index order reaches a parent first.
struct TRoomTreeNode {
    TTreeRoom Data;
    int Parent = -1;       // index of the parent node, -1 for a root
    int Building = 0;      // for a floor node: the building it belongs to
    int Image = -1;        // index into the tree's image list; -1 none
    bool Checked = true;   // the box as shown now
    bool Expanded = false;
};

// Which rooms the boxes of the tree choose.
struct TRoomTreeChoice {
    TRoomFilter Filter;                   // room types and states with their box set
    QSet<int> HiddenBuildings;            // buildings whose box is cleared
    QSet<QPair<int, int>> HiddenFloors;   // (building, floor) whose box is cleared

    // Whether a room of the query passes the building and floor boxes.
    bool shows(const TRoomRec &room) const;
    bool operator==(const TRoomTreeChoice &) const = default;
};

// The room tree without its widget: three roots (the buildings with their
// floors, the room types, the room states), every box set when built.
class TRoomTree {
public:
    // Image indexes of the tree's image list.
    static constexpr int ImageNode = 0;
    static constexpr int ImageAllStates = 1;
    static constexpr int ImageBuildings = 2;
    static constexpr int ImageBuilding = 3;
    static constexpr int ImageFirstState = 4;   // state 0..6 -> 4..10

    const QList<TRoomTreeNode> &nodes() const { return FNodes; }
    int count() const { return int(FNodes.size()); }
    const TRoomTreeNode &node(int index) const { return FNodes[index]; }
    QList<int> children(int index) const;
    // The first root of a kind, or -1.
    int root(TTreetype kind) const;
    // The node of a kind and id (floors: also the building), or -1.
    int find(TTreetype kind, int id, int building = 0) const;

    int addNode(int parent, const TTreeRoom &data, int image, int building = 0);
    void setExpanded(int index, bool expanded) { FNodes[index].Expanded = expanded; }

    // The box of a node as the operator set it.
    void setChecked(int index, bool checked) { FNodes[index].Checked = checked; }
    // Sets every box and remembers it as seen.
    void setAllChecked(bool checked);
    // Takes the boxes of the nodes that the earlier tree had too (same kind
    // and id, floors also the same building), as seen; new nodes keep theirs.
    void keepBoxesOf(const TRoomTree &earlier);

    // A root, building, room-type or state node whose box changed since the
    // last call passes its new state to its direct children (and, through
    // them, a building's change reaches its floors); then every node
    // remembers its box as seen. Returns the nodes whose box was changed here.
    QList<int> applyCheckChanges();

    // The rooms the boxes choose: room types and states by their child
    // boxes (none set chooses no room), buildings and floors by theirs.
    TRoomTreeChoice choice() const;

private:
    QList<TRoomTreeNode> FNodes;
};

// The texts of the three roots (language texts 73, 75 and 120).
struct TRoomTreeTexts {
    QString Rooms, RoomTypes, RoomStates;
    static TRoomTreeTexts fromLanguage();
};

struct TRoomTreeBuild {
    TRoomTree Tree;
    bool ok = true;
    QString error;   // the engine's message when a catalogue could not be read
};

// Builds the room tree from the catalogues: one child per room state and per
// room type, one per building with the floors its rooms are on, highest
// first, named from the floor catalogue (floor 127 as "G"). A failing query
// keeps the nodes added before it and reports the error.
TRoomTreeBuild BuildRoomTree(const QSqlDatabase &db, const TRoomTreeTexts &texts = TRoomTreeTexts::fromLanguage());
