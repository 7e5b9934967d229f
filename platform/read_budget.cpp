/*
 * Keeps a per-thread chain of read budgets, innermost first, and charges a read to the whole chain
 * or to none of it.
 */
#include "platform/confinement.h"

namespace filigra::platform {

namespace {
thread_local ReadBudget* t_budget = nullptr;
}  // namespace

ReadBudget::ReadBudget(std::uint64_t bytes) : left_(bytes), outer_(t_budget) { t_budget = this; }

ReadBudget::~ReadBudget() { t_budget = outer_; }

bool ReadBudget::Charge(std::uint64_t size) {
    bool left = true;
    for (ReadBudget* b = this; b != nullptr; b = b->outer_) {
        if (size > b->left_) {
            ++b->refusals_;
            left = false;
        }
    }
    // Nothing is subtracted before this point, so a refusal changes only the refusal counts.
    if (!left) {
        return false;
    }
    for (ReadBudget* b = this; b != nullptr; b = b->outer_) {
        b->left_ -= size;
        b->spent_ += size;
    }
    return true;
}

ReadBudget* CurrentReadBudget() { return t_budget; }

}  // namespace filigra::platform
