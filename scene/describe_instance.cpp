/*
 * Formats one placed object as text for the object window or the debug output. Both routines get
 * the model's number and name from the same helpers, which give 0 and an empty name when the
 * instance has no model. Only the window version continues into the full model description.
 */
#include "scene/describe_instance.h"

#include "levelfiles/model.h"
#include "platform/log.h"
#include "scene/describe_model.h"
#include "scene/instance.h"

namespace {

int ModelNumber(const Instance& instance) {
    return instance.model ? static_cast<int>(ModelBlockNumber(*instance.model)) : 0;
}

// The %f formats expect a double; the cast makes the widening explicit.
double Dbl(float f) {
    return static_cast<double>(f);
}

const char* ModelNameOf(const Instance& instance) {
    return instance.model ? instance.model->name.c_str() : "";
}

}  // namespace

void DescribeInstance(const Instance& instance) {
    ObjectWindowPrint("\nInstance: %5d \"%s\"", static_cast<int>(instance.index),
                      instance.name.c_str());
    ObjectWindowPrint("\n  position: <%.1f, %.1f, %.1f>", Dbl(instance.position.x),
                      Dbl(instance.position.y), Dbl(instance.position.z));
    ObjectWindowPrint("\n  rotation: <%.2f, %.2f, %.2f>", Dbl(instance.rotation.x),
                      Dbl(instance.rotation.y), Dbl(instance.rotation.z));
    ObjectWindowPrint("\n  scale:    %.2f", Dbl(instance.scale));
    ObjectWindowPrint("\n\nModel: %5d \"%s\"", ModelNumber(instance), ModelNameOf(instance));
    // Without a model the text ends after a model number of 0 and an empty name, and the scroll to
    // the top that ends DescribeModel does not happen.
    if (instance.model)
        DescribeModel(*instance.model);
}

void LogInstance(const Instance& instance) {
    DebugMessage("\n\nInstance: %5d %s", static_cast<int>(instance.index), instance.name.c_str());
    DebugMessage("\nModel:    %5d %s", ModelNumber(instance), ModelNameOf(instance));
    DebugMessage("\n  position: <%.1f, %.1f, %.1f>", Dbl(instance.position.x),
                 Dbl(instance.position.y), Dbl(instance.position.z));
    DebugMessage("\n  rotation: <%.2f, %.2f, %.2f>", Dbl(instance.rotation.x),
                 Dbl(instance.rotation.y), Dbl(instance.rotation.z));
    DebugMessage("\n  scale:    %.2f", Dbl(instance.scale));
}
