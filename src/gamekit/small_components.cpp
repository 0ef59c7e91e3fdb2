/*
 * Runs looping effects over an object's children from a coroutine, destroys an object after a
 * delay, and writes single axes of transforms. The looping part hinges on one task handle:
 * starting stores it, and Play, Stop and OnDisable check that it is or isn't running before they
 * act. The loop reads style, child count and position afresh on each pass, so a change made during
 * a wait shows at the next one. The axis setters stand alone and share no state.
 */
#include "vorn/gamekit/small_components.h"

#include "vorn/tween/tween.h"
#include "vorn/ui/image.h"

namespace vorn {

// ---- AnimFrame_Vorn -----------------------------------------------------------

void AnimFrame_Vorn::StartAnimation() {
    cor_Vorn = StartTask(Animate());
    isPlaying_Vorn = true;
}

void AnimFrame_Vorn::OnEnable() {
    // Style 3 flips the object's own scale and so needs no children; the other styles start here
    // only with at least two.
    if (transform()->childCount() > 1 || type_Vorn == 3) StartAnimation();
}

void AnimFrame_Vorn::OnDisable() {
    if (!cor_Vorn.IsRunning()) return;
    StopTask(cor_Vorn);
    isPlaying_Vorn = false;
    cor_Vorn = {};
}

void AnimFrame_Vorn::Play() {
    if (!cor_Vorn.IsRunning()) StartAnimation();
}

// Unlike OnDisable, this also returns the children to a rest pose: all are hidden, then the first
// is shown.
void AnimFrame_Vorn::Stop() {
    if (!cor_Vorn.IsRunning()) return;
    StopTask(cor_Vorn);
    isPlaying_Vorn = false;
    cor_Vorn = {};
    Transform* t = transform();
    for (Transform* c : t->children()) c->gameObject()->SetActive(false);
    if (Transform* first = t->GetChild(0)) first->gameObject()->SetActive(true);
}

Task AnimFrame_Vorn::Animate() {
    while (true) {
        Transform* t = transform();
        const int n = t->childCount();
        switch (type_Vorn) {
            case 1: {  // flip-book
                if (n > 0) {
                    // Children may have been removed since the last pass, so an index out of range
                    // restarts at 0.
                    if (index_Vorn < 0 || index_Vorn >= n) index_Vorn = 0;
                    for (int i = 0; i < n; ++i) t->GetChild(i)->gameObject()->SetActive(i == index_Vorn);
                    index_Vorn = index_Vorn + 1 >= n ? 0 : index_Vorn + 1;
                }
                co_await WaitSeconds{time_Vorn};
                break;
            }
            case 2: {  // cross-fade
                if (n > 0) {
                    if (index_Vorn < 0 || index_Vorn >= n) index_Vorn = 0;
                    // The child to fade out is the one before, wrapping round: with 3 children,
                    // index 0 pairs with child 2.
                    int prev = index_Vorn == 0 ? n - 1 : index_Vorn - 1;
                    if (auto* img = t->GetChild(prev)->gameObject()->GetComponent<Image>())
                        Tween::Fade(img, 0, time_Vorn * 0.5f).SetEase(Ease::Linear);
                    if (auto* img = t->GetChild(index_Vorn)->gameObject()->GetComponent<Image>())
                        Tween::Fade(img, 1, time_Vorn * 0.5f).SetEase(Ease::Linear);
                }
                // Each fade takes half of time_Vorn and the pass lasts twice time_Vorn: at 1 s
                // that is 0.5 s of fading and 1.5 s of rest.
                co_await WaitSeconds{time_Vorn * 2};
                if (n > 0) index_Vorn = index_Vorn + 1 >= n ? 0 : index_Vorn + 1;
                break;
            }
            case 3: {  // mirror
                co_await WaitSeconds{time_Vorn};
                Transform* self = transform();
                // Only an x of exactly 1 flips to -1. Any other scale, say 2, becomes 1 on all
                // axes, so a custom size is lost.
                self->SetLocalScale(self->localScale().x == 1 ? Vector3{-1, 1, 1} : Vector3{1, 1, 1});
                break;
            }
            case 4: {  // build-up
                // n dates from the start of the pass, so each child is fetched again after a wait
                // and tested for null. With 3 children and 0.2 s, a cycle is 0.6 s building, 0.8 s
                // full and 0.2 s empty.
                for (int i = 0; i < n; ++i) {
                    if (Transform* c = transform()->GetChild(i)) c->gameObject()->SetActive(true);
                    co_await WaitSeconds{time_Vorn};
                }
                co_await WaitSeconds{time_Vorn * 4};
                for (Transform* c : transform()->children()) c->gameObject()->SetActive(false);
                co_await WaitSeconds{time_Vorn};
                break;
            }
            default:  // unknown style: wait a step and read the style again
                // Without this suspension the endless loop would never give control back.
                co_await WaitSeconds{time_Vorn};
                break;
        }
    }
}

// ---- AutoDestroyObj --------------------------------------------------------------

void AutoDestroyObj::Start() { StartTask(DestroyLater()); }

Task AutoDestroyObj::DestroyLater() {
    co_await WaitSeconds{_time_Vorn};
    engine().Destroy(gameObject());
}

// ---- TransformEx ---------------------------------------------------------------

void TransformEx::SetAnchoredPosX(RectTransform* t, float v) { t->anchoredPosition.x = v; }
void TransformEx::SetAnchoredPosY(RectTransform* t, float v) { t->anchoredPosition.y = v; }
void TransformEx::SetWidth(RectTransform* t, float v) { t->sizeDelta.x = v; }
void TransformEx::SetHeight(RectTransform* t, float v) { t->sizeDelta.y = v; }

namespace {

// `v` with one axis (0 x, 1 y, 2 z) replaced.
Vector3 WithAxis(Vector3 v, int axis, float value) {
    (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = value;
    return v;
}

}  // namespace

// These setters read the whole vector, replace one axis and write it back, so the other two axes
// keep their current values.
void TransformEx::SetPosX(Transform* t, float v) { t->SetPosition(WithAxis(t->position(), 0, v)); }
void TransformEx::SetPosY(Transform* t, float v) { t->SetPosition(WithAxis(t->position(), 1, v)); }
void TransformEx::SetPosZ(Transform* t, float v) { t->SetPosition(WithAxis(t->position(), 2, v)); }
void TransformEx::SetLocalPosX(Transform* t, float v) { t->SetLocalPosition(WithAxis(t->localPosition(), 0, v)); }
void TransformEx::SetLocalPosY(Transform* t, float v) { t->SetLocalPosition(WithAxis(t->localPosition(), 1, v)); }
void TransformEx::SetLocalPosZ(Transform* t, float v) { t->SetLocalPosition(WithAxis(t->localPosition(), 2, v)); }
void TransformEx::SetLocalScaleX(Transform* t, float v) { t->SetLocalScale(WithAxis(t->localScale(), 0, v)); }
void TransformEx::SetLocalScaleY(Transform* t, float v) { t->SetLocalScale(WithAxis(t->localScale(), 1, v)); }
void TransformEx::SetLocalScaleZ(Transform* t, float v) { t->SetLocalScale(WithAxis(t->localScale(), 2, v)); }

}  // namespace vorn
