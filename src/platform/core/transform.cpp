/*
 * Keeps the tree of transforms and converts between local and world space. Local values are
 * stored, while world position, rotation and scale are worked out through the parents at each
 * call. Setters of these values end in Touched, which records a change stamp from the engine.
 * SetParent and DetachFromParent keep a child's parent pointer and the parent's child list in
 * agreement.
 */
#include "vorn/core/transform.h"

#include <algorithm>

#include "vorn/core/engine.h"

namespace vorn {

void Transform::Touched() { changedAt_ = gameObject_->engine().TouchTransforms(); }

void Transform::SetLocalPosition(Vector3 p) {
    localPosition_ = p;
    Touched();
}

void Transform::SetLocalScale(Vector3 s) {
    localScale_ = s;
    Touched();
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return children_[static_cast<size_t>(index)];
}

void Transform::DetachFromParent() {
    if (!parent_) return;
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    parent_ = nullptr;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    if (parent && (parent == this || parent->IsChildOf(this))) return;  // no cycles
    // World values are computed through the parent chain, so they must be read before the old
    // parent is let go.
    Vector3 worldPos = position();
    Quaternion worldRot = rotation();
    Vector3 worldScale = lossyScale();
    bool wasActive = gameObject_->activeInHierarchy();
    DetachFromParent();
    parent_ = parent;
    Touched();
    if (parent) parent->children_.push_back(this);
    // Otherwise the local values stay as they are and the object takes its place relative to the
    // new parent.
    if (worldPositionStays) {
        SetPosition(worldPos);
        SetRotation(worldRot);
        Vector3 ps = parent ? parent->lossyScale() : Vector3::One();
        auto div = [](float a, float b) { return b == 0 ? a : a / b; };
        // A world scale of 6 under a parent scale of 2 gives 3; under a parent scale of 0 the
        // world value is kept, avoiding a division by zero.
        localScale_ = {div(worldScale.x, ps.x), div(worldScale.y, ps.y), div(worldScale.z, ps.z)};
    }
    // Comes last because the active flag depends on the new parent, and component calls made from
    // here should find the move complete.
    gameObject_->OnHierarchyActiveChanged(wasActive);
}

// Roots have no sibling list here, so the engine keeps their order.
int Transform::GetSiblingIndex() const {
    if (!parent_) return gameObject_->engine().RootIndexOf(gameObject_);
    auto& s = parent_->children_;
    return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!parent_) {
        gameObject_->engine().SetRootIndex(gameObject_, index);
        return;
    }
    auto& s = parent_->children_;
    s.erase(std::remove(s.begin(), s.end(), this), s.end());
    // Clamped after the removal: of 4 siblings 3 remain, so an index of 9 becomes 3, the end of
    // the list.
    index = std::clamp(index, 0, static_cast<int>(s.size()));
    s.insert(s.begin() + index, this);
}

void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }

// Follows names separated by '/', one level for each part, taking the first child of that name
// without trying later ones of the same name. An empty path gives null, and "a/" finds the same
// child as "a".
Transform* Transform::Find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : cur->children_)
            if (c->gameObject()->name() == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<Transform*>(cur == this ? nullptr : cur);
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

// Also true for the transform itself and at any depth; SetParent uses it to refuse a parent from
// its own subtree.
bool Transform::IsChildOf(const Transform* other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == other) return true;
    return false;
}

void Transform::SetLocalEulerAngles(Vector3 e) {
    // Keeps the angles as given, 370 for example, whereas SetLocalRotation derives them from the
    // quaternion, so -30 comes out as about 330.
    localEuler_ = e;
    localRotation_ = Quaternion::Euler(e);
    Touched();
}

void Transform::SetLocalRotation(Quaternion q) {
    localRotation_ = q;
    localEuler_ = q.EulerAngles();
    Touched();
}

Vector3 Transform::TransformPoint(Vector3 p) const {
    // Scale, then rotation, then offset, then the parent's turn. With scale 2, no rotation and
    // position (1, 0, 0), the point (3, 0, 0) becomes (7, 0, 0).
    Vector3 v = localPosition_ + localRotation_ * p.Scale(localScale_);
    return parent_ ? parent_->TransformPoint(v) : v;
}

// Undoes TransformPoint in reverse, outermost parent first: 7 loses the offset to give 6, and the
// scale to give 3. An axis with scale 0 cannot be undone and gives 0.
Vector3 Transform::InverseTransformPoint(Vector3 world) const {
    Vector3 inParent = parent_ ? parent_->InverseTransformPoint(world) : world;
    Vector3 v = localRotation_.Inverse() * (inParent - localPosition_);
    auto div = [](float a, float b) { return b == 0 ? 0.0f : a / b; };
    return {div(v.x, localScale_.x), div(v.y, localScale_.y), div(v.z, localScale_.z)};
}

Vector3 Transform::position() const { return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_; }

void Transform::SetPosition(Vector3 world) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(world) : world;
    Touched();
}

Quaternion Transform::rotation() const { return parent_ ? parent_->rotation() * localRotation_ : localRotation_; }

void Transform::SetRotation(Quaternion world) {
    // The parent's inverse goes on the left, where it cancels the parent factor that rotation()
    // puts in front.
    SetLocalRotation(parent_ ? parent_->rotation().Inverse() * world : world);
}

// Multiplies the scales axis by axis up the chain and leaves rotations out of account.
Vector3 Transform::lossyScale() const { return parent_ ? parent_->lossyScale().Scale(localScale_) : localScale_; }

}  // namespace vorn
