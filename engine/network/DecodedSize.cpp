/*
 * Walks the serialized form of a Variant or VariantMap without building it, adding up an estimate
 * of the memory that decoding would take. The two functions at the end each run one CostWalker
 * over the bytes. The walker keeps a read position, a running cost and a stop flag. A false result
 * means the cost limit or the nesting limit was passed; running out of bytes only sets the flag
 * and ends the walk with true, so true does not mean well formed.
 */
#include "network/NetworkProtocol.h"

#include "core/Variant.h"

#include <cstring>
#include <unordered_map>

namespace Kelo
{

namespace NetworkProtocol
{

namespace
{

// What decoding costs is estimated from the bytes alone, so that a message whose VariantMaps would
// take far more memory than its payload is refused before anything is allocated.
constexpr std::size_t MAP_NODE_COST = sizeof(std::pair<const StringHash, Variant>) + 3 * sizeof(void*);
// Flat allowance for what an allocator adds to each block, so many tiny values still count for
// something.
constexpr std::size_t HEAP_BLOCK_COST = 16;
// Bounds the walker's own recursion as well as the decoded nesting.
constexpr int MAX_WALK_DEPTH = 64;

class CostWalker
{
public:
    CostWalker(const unsigned char* data, unsigned size, std::size_t limit) : data_(data), size_(size), limit_(limit) {}

    /// False as soon as the estimate passes the limit. Malformed data stops the walk without a
    /// verdict: the real decoder reports it.
    bool Map(int depth)
    {
        unsigned count = 0;
        if (!Count(count))
            return true;
        if (!Add(HEAP_BLOCK_COST * 2))
            return false;
        // The stop flag ends the loop at the first short read, so a huge count over a few bytes
        // costs only a few turns.
        for (unsigned i = 0; i < count && !stopped_; ++i)
        {
            // The four skipped bytes are the entry's key hash.
            if (!Add(MAP_NODE_COST) || !Skip(4) || !Value(depth + 1))
                return false;
        }
        return true;
    }

    /// One typed value (type byte first).
    bool TypedValue(int depth) { return Value(depth); }
    std::size_t GetCost() const { return cost_; }

private:
    bool Add(std::size_t bytes)
    {
        // The cost is added before the test, so after a refusal it may stand above the limit.
        cost_ += bytes;
        return cost_ <= limit_;
    }

    bool Skip(unsigned bytes)
    {
        // The position never passes the size, so this subtraction can not wrap; adding the length
        // to the position instead could.
        if (stopped_ || size_ - position_ < bytes)
        {
            stopped_ = true;
            return true;
        }
        position_ += bytes;
        return true;
    }

    bool Count(unsigned& count)
    {
        if (stopped_ || size_ - position_ < 4)
        {
            stopped_ = true;
            return false;
        }
        std::memcpy(&count, data_ + position_, 4);
        position_ += 4;
        return true;
    }

    bool String()
    {
        unsigned length = 0;
        // Without a readable length there is nothing to charge; the stop flag then ends the loops
        // of the callers.
        if (!Count(length))
            return true;
        Skip(length);
        // Short strings live inside std::string; longer ones take a heap block.
        return Add(sizeof(std::string) + (length > 15 ? length + HEAP_BLOCK_COST : 0));
    }

    bool Value(int depth)
    {
        if (depth > MAX_WALK_DEPTH)
            return false;
        if (stopped_ || position_ >= size_)
        {
            stopped_ = true;
            return true;
        }
        const unsigned char type = data_[position_++];
        // Indexed by the type byte, so the order must follow the type numbers. Types with their
        // own case below never reach the table.
        static constexpr unsigned char inlineSizes[] = {
            0,  // VAR_NONE
            1,  // VAR_BOOL
            4,  // VAR_INT
            4,  // VAR_UINT
            8,  // VAR_INT64
            4,  // VAR_FLOAT
            8,  // VAR_DOUBLE
            8,  // VAR_VECTOR2
            12, // VAR_VECTOR3
            16, // VAR_VECTOR4
            8,  // VAR_INTVECTOR2
            16, // VAR_INTRECT
            16, // VAR_QUATERNION
            16, // VAR_COLOR
            16, // VAR_RECT
        };
        switch (type)
        {
        case VAR_MATRIX3:
            Skip(36);
            return Add(36 + HEAP_BLOCK_COST);
        case VAR_MATRIX3X4:
            Skip(48);
            return Add(48 + HEAP_BLOCK_COST);
        case VAR_MATRIX4:
            Skip(64);
            return Add(64 + HEAP_BLOCK_COST);
        case VAR_STRING:
            return Add(HEAP_BLOCK_COST) && String();
        case VAR_STRINGHASH:
            Skip(4);
            return true;
        case VAR_BUFFER:
        {
            unsigned length = 0;
            if (!Count(length))
                return true;
            Skip(length);
            return Add(sizeof(VariantBuffer) + length + 2 * HEAP_BLOCK_COST);
        }
        case VAR_RESOURCEREF:
            Skip(4);
            return Add(sizeof(ResourceRef) + HEAP_BLOCK_COST) && String();
        case VAR_RESOURCEREFLIST:
        case VAR_STRINGVECTOR:
        {
            // Only the resource list has a type hash ahead of its count; from there both layouts
            // are the same.
            if (type == VAR_RESOURCEREFLIST)
                Skip(4);
            unsigned count = 0;
            if (!Count(count))
                return true;
            if (!Add(sizeof(ResourceRefList) + 2 * HEAP_BLOCK_COST))
                return false;
            for (unsigned i = 0; i < count && !stopped_; ++i)
                if (!String())
                    return false;
            return true;
        }
        case VAR_VOIDPTR:
        case VAR_PTR:
            return true;
        case VAR_VARIANTVECTOR:
        {
            unsigned count = 0;
            if (!Count(count))
                return true;
            if (!Add(sizeof(VariantVector) + 2 * HEAP_BLOCK_COST))
                return false;
            // Each element is charged for its Variant slot first, then for what its value holds on
            // the heap.
            for (unsigned i = 0; i < count && !stopped_; ++i)
                if (!Add(sizeof(Variant)) || !Value(depth + 1))
                    return false;
            return true;
        }
        case VAR_VARIANTMAP:
            // A nested map uses two levels, one for the map and one for its values: a map value at
            // depth 0 has its entries at depth 2.
            return Add(sizeof(VariantMap) + HEAP_BLOCK_COST) && Map(depth + 1);
        default:
            if (type < sizeof inlineSizes)
            {
                Skip(inlineSizes[type]);
                return true;
            }
            stopped_ = true; // unknown type: malformed
            return true;
        }
    }

    const unsigned char* data_;
    unsigned size_;
    unsigned position_{};
    std::size_t limit_;
    std::size_t cost_{};
    bool stopped_{};
};

} // namespace

bool FitsDecodedVariantLimit(const unsigned char* data, unsigned size, std::size_t& budget)
{
    if (!data)
        return true;
    CostWalker walker(data, size, budget);
    if (!walker.TypedValue(0))
        return false;
    // Success implies a cost within the budget, so this can not wrap. Successive calls with one
    // variable share a single allowance; a refused value leaves it unchanged.
    budget -= walker.GetCost();
    return true;
}

bool FitsDecodedLimit(const unsigned char* data, unsigned size, std::size_t limit)
{
    if (!data)
        return true;
    CostWalker walker(data, size, limit);
    return walker.Map(0);
}

} // namespace NetworkProtocol

} // namespace Kelo
