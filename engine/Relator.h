#pragma once

#include <vector>

#include "Evaluator.h"

/// Tree relations: children and parents found by key arithmetic, the child and expansion lists,
/// and negamax back-up of ratings through every parent the keys reach.
class Relator : public Evaluator {
public:
    Relator(CellPrimes* primes, NodeTable* table)
        : Evaluator(primes, table), visits(DefaultBackUpVisits) {}

    bool isOpenCandidate(CellIndex cell) const { return board[cell] == Candidate; }
    static bool isOnRingThree(CellIndex cell);
    /// Eligible at the position on the board: a candidate, or a free ring cell for the
    /// first player's second stone under the opening rule.
    /// Under renju a point forbidden to the crosses is no move: never listed, never entered.
    bool isEligible(CellIndex cell) const {
        if (openingRule == CentreBarred && plyCount == 2) {
            return board[cell] <= Candidate && isOnRingThree(cell);
        }
        return isOpenCandidate(cell) && forbiddenAt(cell) == Forbidden::None;
    }

    Node* findChild(const Node* node, CellIndex cell) {
        const NodeKey k = childKey(*node, keyTable->primeFor(cell));
        return nodeTable->find(k.hashcodeToMove, k.hashcodeMoved, k.age);
    }
    void listChildren();
    void listExpandCells();
    Node* findParent(const Node* node, CellIndex cell);
    bool recomputeFromChildren(Node* parent, uint32_t added, bool changed);
    void propagateUp(uint32_t added);
    /// The most positions a back-up gathers before it walks them; one with more is walked
    /// while it is looked up, with the same result. Tests set it low to take that way.
    void setBackUpCapacity(int positions) {
        visits.assign(static_cast<std::size_t>(positions), {});
    }
    static constexpr int DefaultBackUpVisits = 1 << 14;

    /// The ply count of the game position: where the growth step in progress started, else the
    /// position on the board. A back-up takes a stone of the game position back only on the
    /// main line: the positions that lack one of its stones off that line are out of the
    /// game's reach, and walking them made every step slower the longer the game.
    int gamePlyCount() const { return growthStart > 0 ? growthStart : plyCount; }
    /// Set by a growth step for its duration; 0 outside growth.
    int32_t growthStart = 0;

    int32_t childCount = 0;
    Node* childNodes[CellCount - 1];
    uint8_t childCells[CellCount - 1];
    int32_t expandCount = 0;
    uint8_t expandCells[CellCount];

protected:
    /// Child keys of a Node for a list of cells, computed (and their slots prefetched) in cell
    /// order before any lookup, so the misses of one batch overlap. Prime hand-out order and
    /// lookup order stay those of looking each child up in turn.
    struct ChildKeys {
        uint32_t hashcodeToMove;
        uint8_t age;
        uint32_t hashcodeMoved[CellCount];
        NodeTable::Probe probes[CellCount];
    };
    /// Where ownStone is given, the cells it marks get their keys (and primes) but no probes.
    void childKeys(const Node* node, const CellIndex* cells, int n, ChildKeys& keys,
                   const bool* ownStone = nullptr);

    /// The hashcodeToMove values that a parent of a position may have when the stone taken away
    /// has prime p, in the order to try them: none, one, or two for p = 2.
    struct ParentKeys {
        int count;
        uint32_t hashcodeToMove[2];
    };
    static ParentKeys parentKeys(uint32_t hashcodeMoved, uint32_t p);

    void propagateFrom(Node* node, int fromPly, uint32_t added, bool changed, bool mainLine);

    /// A position that a back-up reaches: the top, or a parent of an earlier one with one of
    /// that one's mover's stones taken away. Its parents' visits lie in a row.
    struct Visit {
        Node* node;
        int32_t firstParent;
        uint8_t parentCount;
        uint8_t fromPly; ///< the latest stone of its mover that may be taken away
        uint8_t viaPly;  ///< the stone taken away from the position it is a parent of
        bool mainLine;   ///< on the game's own line: every stone taken away was the latest
    };
    /// Whether the walk takes back the stone of ply i from a position whose latest stone of its
    /// mover is at fromPly: below the game position always, in it only on the main line.
    static bool takesBack(int i, int fromPly, bool mainLine, int gamePlies) {
        return i >= gamePlies || (mainLine && i == fromPly);
    }
    /// The parent that taking back the stone of ply i from the game's line gives: the line's
    /// previous position, which a lookup of its key is sure to find. None where the walk must
    /// look: off the line, or for prime 2, whose first key may miss.
    Node* lineParent(bool mainLine, int i, int fromPly, uint32_t p) const {
        return mainLine && i == fromPly && p > 2 ? plies[i - 1].node : nullptr;
    }
    bool gatherAncestors(int fromPly);
    void backUp(int32_t visit, uint32_t added, bool changed, bool mainLine);
    std::vector<Visit> visits;
};
