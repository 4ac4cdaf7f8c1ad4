#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Board.h"
#include "Logger.h"
#include "PackedRefs.h"

// One searched position, stored once whatever the move order that reached it. Packed: the table
// holds tens of millions of them.
#pragma pack(push, 1)
struct Node {
    uint32_t count;         ///< positions below, each shared Node counted once per path
    int16_t rating;         ///< value for the side that has just moved into this position
    uint8_t ratingFixed;    ///< NodeFlag bits: RatingFixed, ChildrenForgotten, SearchForgotten
    uint8_t candidateCount; ///< moves generated at the last expansion; 0 = never expanded
    uint8_t toMovePotential;
    uint8_t toMoveThrees;
    uint8_t toMoveFours;
    uint8_t movedPotential;
    uint8_t movedThrees;
    uint8_t movedFours;
    uint8_t age;             ///< moves made since the centre stone alone
    uint32_t hashcodeToMove; ///< product of the primes of the side to move
    uint32_t hashcodeMoved;  ///< product of the primes of the side that has just moved
    NodeRef next;            ///< next Node of the same slot's chain, 0 at its end
};
#pragma pack(pop)
static_assert(sizeof(Node) == 27, "Node must stay packed");

/// The bits of a Node's ratingFixed byte.
enum NodeFlag : uint8_t {
    /// Expansion keeps the evaluation's rating.
    RatingFixed = 1,
    /// Making room forgot the children of this opened position: until it is opened again it
    /// keeps the rating its whole subtree gave it, and is not rated by the few children that
    /// other move orders make again.
    ChildrenForgotten = 2,
    /// Making room forgot a search under this position: its rating no longer stands on a search
    /// the table holds, so the computer searches it as an undecided position before it moves
    /// from it, whatever the rating says. Opening it again does not bring that search back.
    SearchForgotten = 4,
};

/// A position's key: the two products of primes and the number of moves made.
struct NodeKey {
    uint32_t hashcodeToMove;
    uint32_t hashcodeMoved;
    uint8_t age;
};
/// The key of the position one stone on from a Node's, for the prime of the stone's cell: the
/// sides change places and the stone's prime joins the mover's product, wrapping modulo 2^32.
inline NodeKey childKey(const Node& n, uint32_t prime) {
    return {n.hashcodeMoved, n.hashcodeToMove * prime, static_cast<uint8_t>(n.age + 1)};
}

/// Per-cell primes, handed out in the order in which cells are first asked for.
class CellPrimes {
public:
    uint32_t primeFor(CellIndex cell) {
        uint32_t p = cellPrime[cell];
        return p != 0 ? p : assignPrime(cell);
    }
    /// The prime of a cell that must have one; 0 when it has none (the caller treats it as "none").
    uint32_t knownPrimeFor(CellIndex cell) const { return cellPrime[cell]; }

    uint32_t primes[CellCount] = {};
    uint32_t cellPrime[CellCount] = {};
    int32_t lastIndex = 0;

private:
    uint32_t assignPrime(CellIndex cell);
};

/// The single table of Nodes. Owns every Node.
///
/// Logically every key has a bucket and a slot within it, and each slot holds a chain of Nodes: a
/// new Node joins the end of its chain, and forgetting rebuilds every chain in number order. Nodes
/// are numbered from 1, a forgotten Node's number going to the next one created, and live in
/// chunks that never move, so a Node pointer stays valid while its Node is kept. A head array gives
/// chains their first Node, packed in as few bits as the numbers handed out so far need, so that
/// finding a chain is arithmetic and one load; one bit per bucket tells whether the bucket has ever
/// had a Node.
///
/// Without a tight memory limit the head array has an entry for every slot (71 MB at 32 bits an
/// entry, all of it held from the start: lookups land everywhere in it). Under a limit too small
/// for that, it has a power of two of entries near the number of Nodes the limit
/// holds, and a chain then gathers the Nodes of several slots; what a lookup met in its own slot
/// is told apart by the key.
///
/// At the memory limit the table can forget Nodes (forget): their numbers go on a free list
/// and are handed out again before new ones, and every chain is rebuilt without them.
class NodeTable {
public:
    static constexpr uint32_t BucketRows = 1009;
    static constexpr uint32_t BucketColumns = 53;
    static constexpr uint32_t BucketCount = BucketRows * BucketColumns;
    static constexpr uint32_t BlockSize = 331; ///< slots per bucket
    static constexpr uint32_t SlotCount = BucketCount * BlockSize;
    static constexpr uint64_t NoLimit = UINT64_MAX / 2;

    /// A head array with an entry for every slot starts as wide as it can grow: widening its
    /// 17.7 million entries takes a growth step 10 to 20 ms, and a long game passes the 16.7
    /// million Nodes that 24 bits number. Under a tight limit the array is small and starts
    /// narrow.
    static constexpr uint32_t FullHeadWidth = 32;

    /// Throws std::bad_alloc when its head array and first Nodes cannot be had. Tests may give
    /// the head array's first width.
    explicit NodeTable(Logger& log, uint64_t memoryLimit = NoLimit, uint32_t firstHeadWidth = 0);
    ~NodeTable();
    NodeTable(const NodeTable&) = delete;
    NodeTable& operator=(const NodeTable&) = delete;

    struct Found {
        Node* node;
        bool created;
    };

    Found findOrCreate(uint32_t hashcodeToMove, uint32_t hashcodeMoved, uint8_t age) {
        return findOrCreate(Probe{slotKey(hashcodeToMove, hashcodeMoved)}, hashcodeToMove,
                            hashcodeMoved, age);
    }
    Node* find(uint32_t hashcodeToMove, uint32_t hashcodeMoved, uint8_t age) {
        return find(Probe{slotKey(hashcodeToMove, hashcodeMoved)}, hashcodeToMove, hashcodeMoved,
                    age);
    }

    static uint32_t bucketOf(uint32_t hashcodeToMove, uint32_t hashcodeMoved) {
        return ((hashcodeMoved - 1u) / BlockSize % BucketColumns) * BucketRows +
               (hashcodeToMove - 1u) % BucketRows;
    }
    static uint32_t slotOf(uint32_t hashcodeMoved) { return (hashcodeMoved - 1u) % BlockSize; }

    /// A key's slot, found ahead of its lookup. A lookup costs two dependent loads, the slot's
    /// head entry and then the chain's first Node, so a batch of lookups overlaps its cache
    /// misses: locate every key (which starts loading its entry), then resolve every probe
    /// (which reads the entry and starts loading the Node it names), then look each key up with
    /// its probe. The lookup reads the entry again, from the cache: a creation earlier in the
    /// batch may have given the slot its head.
    struct Probe {
        uint32_t key;
    };
    // Both forced inline: GCC judges a function whose only effect is a prefetch to be pure and
    // drops every call to it.
    [[gnu::always_inline]] Probe locate(uint32_t hashcodeToMove, uint32_t hashcodeMoved) const {
        const uint32_t key = slotKey(hashcodeToMove, hashcodeMoved);
        heads.prefetch(headIndex(key));
        return {key};
    }
    /// Prefetches Node 0 for a slot without a chain: reading the entry without a branch on it
    /// keeps each probe from waiting for the one before.
    [[gnu::always_inline]] void resolve(const Probe& p) const {
        const char* n = reinterpret_cast<const char*>(nodeAt(headRef(p.key)));
        __builtin_prefetch(n);
        __builtin_prefetch(n + sizeof(Node) - 1);
    }
    /// Counts the lookup of a key that no Node holds, as find would count its miss, without
    /// walking the chain: a child key on a cell where the position already has a stone squares
    /// that cell's prime, and a position's product of distinct primes meets it only where it
    /// wraps onto it by chance, one in 2^31.
    void countAbsent(uint32_t hashcodeToMove, uint32_t hashcodeMoved) {
        if (hashcodeToMove == 0 || hashcodeMoved == 0) {
            logger.setMessage("zero hashcode");
        }
        countMiss(false, bucketUsed(bucketOfKey(slotKey(hashcodeToMove, hashcodeMoved))));
    }
    /// Counts the lookup of a key whose Node the caller holds, as find would count its hit: each
    /// key is in the table once, so find could return no other.
    void countPresent(uint32_t hashcodeToMove, uint32_t hashcodeMoved) {
        if (hashcodeToMove == 0 || hashcodeMoved == 0) {
            logger.setMessage("zero hashcode");
        }
        logger.countHit();
    }
    /// findOrCreate and find for the key that the probe was made for.
    Found findOrCreate(Probe p, uint32_t hashcodeToMove, uint32_t hashcodeMoved, uint8_t age);
    Node* find(Probe p, uint32_t hashcodeToMove, uint32_t hashcodeMoved, uint8_t age);

    /// Nodes in use, for statistics and tests (not part of the search).
    uint64_t nodeCount() const { return nodesInUse; }
    /// The first Node of a slot's chain, or none; for tests and inspection.
    Node* head(uint32_t bucket, uint32_t slot) const;
    /// The Node after n in its slot's chain, or none.
    Node* nextInChain(const Node* n) const;
    /// Bits per head entry: the fewest that hold every Node number handed out, and at least the
    /// width the array started at.
    uint32_t headWidth() const { return heads.width(); }
    /// Entries of the head array: one per slot, or fewer under a tight limit.
    uint64_t headEntries() const { return headMask == 0 ? SlotCount : uint64_t{headMask} + 1; }

    /// Room kept beyond the limit for what play needs (the position the computer must answer
    /// in, the position the player clicks in): thousands of expansions, and an eighth of a
    /// smaller limit.
    static constexpr uint64_t PlayReserve = uint64_t{32} << 20;

    /// Bytes the table holds: its head array, its Nodes and their chains.
    uint64_t bytesInUse() const { return allocatedBytes; }
    /// The most the table may hold for the search's growth. The head array keeps the size it
    /// was given for the limit at construction.
    void setMemoryLimit(uint64_t bytes) { memoryLimitBytes = bytes; }
    uint64_t memoryLimit() const { return memoryLimitBytes; }
    /// Makes sure the next n findOrCreate calls can create their Nodes within the limit (or,
    /// while the reserve is open, within the limit and the reserve), allocating and widening
    /// now whatever they may need. False, with nothing changed, when there is no such room.
    bool makeRoom(int n);
    void setPlayReserve(uint64_t bytes) { playReserveBytes = bytes; }
    uint64_t playReserve() const { return playReserveBytes; }
    /// Lets makeRoom use the reserve while open.
    void openReserve(bool open) { reserveOpen = open; }
    bool reserveIsOpen() const { return reserveOpen; }
    /// Whether growth has been refused for want of room since the table last made room.
    bool limitReached() const { return limitWasReached; }

    /// Forgets every Node for which keep(node) is false, and rebuilds every chain without them.
    /// keep may change the Node it keeps (never its key). A forgotten Node's memory is kept for
    /// the Nodes created next; a kept Node stays where it is. Returns how many were forgotten.
    template <typename Keep> uint64_t forget(Keep keep);
    /// Nodes in use by age, counts[age] for every age.
    void countByAge(uint64_t (&counts)[256]) const;

    Logger& logger;

private:
    static constexpr uint32_t ChunkBits = 16;
    static constexpr uint32_t ChunkNodes = 1u << ChunkBits;
    static constexpr uint32_t SlabChunks = 32; ///< 27 huge pages of Nodes
    struct Mapping {
        void* start;
        std::size_t bytes;
    };

    /// Every slot of the table numbered from 1. The bucket's column and the slot are together
    /// hashcodeMoved - 1 modulo 331 * 53, and its row is hashcodeToMove - 1 modulo 1009: two
    /// remainders name the slot.
    static constexpr uint32_t ColumnSlots = BucketColumns * BlockSize;
    static uint32_t slotKey(uint32_t hashcodeToMove, uint32_t hashcodeMoved) {
        return (hashcodeMoved - 1u) % ColumnSlots * BucketRows +
               (hashcodeToMove - 1u) % BucketRows + 1;
    }
    static uint32_t bucketOfKey(uint32_t key) {
        return (key - 1) / BucketRows / BlockSize * BucketRows + (key - 1) % BucketRows;
    }
    /// The head array's entry of a slot: the slot itself, or under a tight limit a hash of it.
    uint64_t headIndex(uint32_t key) const {
        return headMask == 0 ? key - 1 : ((key - 1) * 2654435761u >> headShift) & headMask;
    }
    static uint64_t headEntriesFor(uint64_t memoryLimit);
    static uint32_t headWidthAt(uint64_t memoryLimit, uint32_t asked);

    NodeRef headRef(uint32_t key) const { return heads.get(headIndex(key)); }
    bool widenHeads(uint32_t width);

    Node* nodeAt(NodeRef r) const { return chunks[r >> ChunkBits] + (r & (ChunkNodes - 1)); }
    NodeRef newNode();
    void countMiss(bool ageCollision, bool otherKey);
    bool bucketUsed(uint32_t bucket) const {
        return (usedBuckets[bucket / 64] >> (bucket % 64)) & 1u;
    }
    void addChunk();
    void release();
    /// The rebuild of forget: every chain emptied, then each Node, last number first, either
    /// put back at the front of its chain or freed.
    void clearChains();
    void chainAgain(NodeRef r);
    void freeNode(NodeRef r);

    PackedRefs heads;       ///< the first Node of every chain, by headIndex
    uint32_t headMask = 0;  ///< entries - 1 of a hashed head array; 0 for one entry a slot
    uint32_t headShift = 0; ///< 32 - log2 of a hashed head array's entries
    uint32_t slabChunks = SlabChunks;
    uint64_t usedBuckets[(BucketCount + 63) / 64] = {};
    std::vector<Mapping> nodeMaps;
    Node* slabNext = nullptr;
    uint32_t slabChunksLeft = 0;
    std::vector<Node*> chunks; ///< Node storage; chunk i holds the Nodes numbered i << ChunkBits on
    NodeRef nextRef = 1;       ///< the number the next new Node gets; 0 means none
    NodeRef freeRefs = 0;      ///< forgotten Nodes, linked by next, the lowest number first
    uint64_t freeCount = 0;
    uint64_t nodesInUse = 0;
    uint64_t allocatedBytes = 0;
    uint64_t memoryLimitBytes = NoLimit;
    uint64_t playReserveBytes = PlayReserve;
    bool reserveOpen = false;
    bool limitWasReached = false;
};

template <typename Keep> uint64_t NodeTable::forget(Keep keep) {
    const uint64_t before = nodesInUse;
    clearChains();
    for (NodeRef r = nextRef - 1; r != 0; --r) {
        Node* n = nodeAt(r);
        if (n->hashcodeToMove != 0 && keep(*n)) {
            chainAgain(r);
        } else {
            freeNode(r);
        }
    }
    limitWasReached = false;
    return before - nodesInUse;
}

/// Opens a table's reserve for as long as it lives: play may use the room kept beyond the
/// limit (the computer's move, the position the player clicks in); growth never does.
class ReserveForPlay {
public:
    explicit ReserveForPlay(NodeTable& t) : table(t) { table.openReserve(true); }
    ~ReserveForPlay() { table.openReserve(false); }
    ReserveForPlay(const ReserveForPlay&) = delete;
    ReserveForPlay& operator=(const ReserveForPlay&) = delete;

private:
    NodeTable& table;
};
