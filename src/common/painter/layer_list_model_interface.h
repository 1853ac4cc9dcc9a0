#pragma once

#include <functional>

// The layer panel's model as the painter sees it: a rebuild of the layer stack runs inside one reset of
// the model, so the panel never reads a half-built stack. Without a model the rebuild runs directly.
class LayerListModelInterface {
public:
    virtual ~LayerListModelInterface() = default;

    // Runs the function between the start and the end of a model reset.
    virtual void ResetWrapper(const std::function<void()>& function) = 0;
};
