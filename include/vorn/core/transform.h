#pragma once
// Position in the object hierarchy: parent, children, sibling order and the
// local and world placement. RectTransform adds the UI rectangle fields.
#include <cstdint>
#include <string_view>
#include <vector>

#include "vorn/core/export.h"
#include "vorn/core/math.h"
#include "vorn/core/object.h"

namespace vorn {

class GameObject;

class VORN_API Transform : public Object {
public:
    explicit Transform(GameObject* owner) : gameObject_(owner) {}
    ~Transform() override = default;

    GameObject* gameObject() const { return gameObject_; }
    Transform* parent() const { return parent_; }
    // Re-parents; with worldPositionStays the world position is kept.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int index) const;
    const std::vector<Transform*>& children() const { return children_; }
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    // Child by name or by path "a/b/c" below this transform (inactive ones included).
    Transform* Find(std::string_view path) const;
    Transform* root();
    bool IsChildOf(const Transform* other) const;

    Vector3 localPosition() const { return localPosition_; }
    void SetLocalPosition(Vector3 p);
    Vector3 localEulerAngles() const { return localEuler_; }
    void SetLocalEulerAngles(Vector3 e);
    Quaternion localRotation() const { return localRotation_; }
    void SetLocalRotation(Quaternion q);
    Vector3 localScale() const { return localScale_; }
    void SetLocalScale(Vector3 s);

    Vector3 position() const;
    void SetPosition(Vector3 world);
    Quaternion rotation() const;
    void SetRotation(Quaternion world);
    Vector3 eulerAngles() const { return rotation().EulerAngles(); }
    void SetEulerAngles(Vector3 e) { SetRotation(Quaternion::Euler(e)); }
    Vector3 lossyScale() const;
    Vector3 TransformPoint(Vector3 local) const;
    Vector3 InverseTransformPoint(Vector3 world) const;
    void Translate(Vector3 delta) { SetLocalPosition(localPosition_ + delta); }

    virtual bool IsRect() const { return false; }

    // The engine's transform stamp at this transform's last change of placement
    // or parent (0: never changed since creation).
    uint64_t changeStamp() const { return changedAt_; }

private:
    friend class EngineCore;
    void DetachFromParent();
    void Touched();

    GameObject* gameObject_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    Vector3 localPosition_{};
    Vector3 localEuler_{};
    Quaternion localRotation_ = Quaternion::Identity();
    Vector3 localScale_ = Vector3::One();
    uint64_t changedAt_ = 0;
};

class VORN_API RectTransform : public Transform {
public:
    using Transform::Transform;
    bool IsRect() const override { return true; }

    Vector2 anchoredPosition{0, 0};
    Vector2 sizeDelta{100, 100};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};

    // The rectangle in local space, relative to the pivot (size from sizeDelta).
    Rect rect() const { return {-pivot.x * sizeDelta.x, -pivot.y * sizeDelta.y, sizeDelta.x, sizeDelta.y}; }
};

}  // namespace vorn
