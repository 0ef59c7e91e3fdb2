#pragma once
// A bundle load in two halves, so that the costly half runs off the main
// thread: `PrepareBundle` reads the container and decodes every asset that
// needs nothing but the bytes (pictures, sounds, texts, fonts, manifests);
// `FinishBundle` decodes the assets that name others (sprites, materials,
// templates, scenes) through the load's lookup and gives exactly what
// AssetBundle::LoadFromMemory gives for the same bytes and options.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vorn/bundle/asset_bundle.h"

namespace vorn {

struct PreparedBundle {
    struct Entry;
    struct Parts;
    std::shared_ptr<Parts> parts;  // null until prepared
};

// Prepares the bytes (kept alive by the result) with the decode budget of the load. Any thread.
PreparedBundle PrepareBundle(std::shared_ptr<const std::vector<uint8_t>> bytes, uint64_t decodeBudgetBytes);
// The memory a prepared bundle holds: its bytes and its decoded pixels.
uint64_t PreparedBytes(const PreparedBundle& prepared);
// The bundle, or null with the reason in `report`; `options.decodeBudgetBytes` must be the
// prepared one. Main thread (the lookup reads other bundles).
std::shared_ptr<AssetBundle> FinishBundle(const PreparedBundle& prepared, std::string name,
                                          const BundleLoadOptions& options, BundleLoadReport* report);

}  // namespace vorn
