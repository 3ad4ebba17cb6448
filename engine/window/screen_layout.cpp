#include "engine/window/screen_layout.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <limits>
#include <map>
#include <memory>

#include "engine/core/object.h"
#include "engine/core/world.h"
#include "engine/ui/bindings.h"
#include "engine/ui/ui.h"

namespace engine::window {

namespace {

// Reference-pixel rectangles, y up, origin at the canvas's bottom left.
struct Box {
    glm::vec2 min{0}, max{0};
};

// Sizes for UI objects that do not state one, in reference pixels.
constexpr glm::vec2 kButtonSize{300, 96};
// An unstyled panel (no rectangle, plain white) is drawn as a dark, see-through
// backdrop: the world stays visible and white texts on it stay readable.
constexpr glm::vec4 kBackdrop{0.08f, 0.1f, 0.14f, 0.8f};
constexpr glm::vec2 kImageSize{180, 180};
constexpr float kColumnGap = 24;
// Key hints: one size on every button of a canvas (a tall button gets no
// larger tag), in reference pixels, in screen pixels at least the smallest
// size still read at a glance; a hint's width is reckoned from its
// characters (the drawing shrinks it into that room if the font runs wider).
constexpr float kHintReferencePixels = 27, kHintMinPixels = 13, kHintCharWidth = 0.62f,
                kHintPad = 5;
// Inside the button only while the label keeps this much of its width.
constexpr float kLabelKeeps = 0.62f;

bool isUi(const Object& o) {
    return o.getComponent<Image>() || o.getComponent<Text>() || o.getComponent<Button>();
}

// The size a UI object without a rectangle takes; zero: it fills its parent.
glm::vec2 naturalSize(const Object& o, glm::vec2 parentSize) {
    if (o.getComponent<Button>()) return kButtonSize;
    if (const Image* image = o.getComponent<Image>()) {
        (void)image;
        return o.childCount() > 0 ? glm::vec2(0) : kImageSize;
    }
    if (const Text* text = o.getComponent<Text>()) {
        const float fs = text->fontSize();
        const float width =
            std::max(fs * 0.62f * static_cast<float>(text->text().size()) + fs, fs * 6);
        return {std::min(width, std::max(parentSize.x, fs * 6)), fs * 1.5f};
    }
    return {0, 0};
}

struct Walker {
    Walker(const World& w, glm::ivec2 s) : world(w), screen(s) {}
    const World& world;
    glm::ivec2 screen;
    float scale = 1;  // reference pixels to screen pixels
    glm::vec2 offset{0};
    const Object* pressed = nullptr;
    // The keys each button shows (keyLabels), when buttons show keys.
    const std::map<const Object*, std::string>* keys = nullptr;
    const Object* dragged = nullptr;
    glm::vec2 draggedBy{0};
    ScreenLayout* layout = nullptr;
    // Set by a search for one object's rectangle.
    const Object* wanted = nullptr;
    ScreenRect* found = nullptr;
    bool foundIt = false;
    std::function<void(Object&, const ScreenRect&)> onItem;

    ScreenRect toScreen(const Box& b) const {
        ScreenRect r;
        r.min = {offset.x + b.min.x * scale, screen.y - (offset.y + b.max.y * scale)};
        r.max = {offset.x + b.max.x * scale, screen.y - (offset.y + b.min.y * scale)};
        return r;
    }

    std::string shortcutOf(const Object& o) const {
        if (!keys) return {};
        const auto it = keys->find(&o);
        return it == keys->end() ? std::string() : it->second;
    }

    // Texts of the button being laid out end left of this (its key hint's strip).
    float clipRight = std::numeric_limits<float>::infinity();

    // The key hint's place for a button drawn at `rect`; clipRight moves
    // left when the hint sits inside it.
    void placeHint(ScreenItem& item, const ScreenRect& rect) {
        const glm::vec2 size = rect.size();
        const float px = std::max(kHintMinPixels, kHintReferencePixels * scale);
        const glm::vec2 hint{
            kHintCharWidth * px * static_cast<float>(item.shortcut.size()) + 2 * kHintPad,
            px * 1.25f};
        item.shortcutPixels = px;
        if (size.x - hint.x >= size.x * kLabelKeeps && hint.y <= size.y) {
            item.shortcutRect.min = {rect.max.x - hint.x, rect.center().y - hint.y / 2};
            item.shortcutRect.max = {rect.max.x, rect.center().y + hint.y / 2};
            clipRight = item.shortcutRect.min.x;
            return;
        }
        // A tag outside the button: where, once the whole screen is laid out
        // (clearTags), for now under it.
        item.shortcutRect.min = {rect.center().x - hint.x / 2, rect.max.y};
        item.shortcutRect.max = item.shortcutRect.min + hint;
    }

    static bool hasOwnText(const Object& o) {
        if (o.getComponent<Text>()) return true;
        for (int i = 0; i < o.childCount(); ++i)
            if (const Object* c = o.child(i);
                c && c->activeInHierarchy() && c->getComponent<Text>())
                return true;
        return false;
    }

    void emit(Object& o, const Box& box, float alpha) {
        ScreenRect rect = toScreen(box);
        if (&o == dragged && layout) {
            rect.min += draggedBy;
            rect.max += draggedBy;
        }
        if (wanted == &o && found) {
            *found = rect;
            foundIt = true;
        }
        if (onItem) onItem(o, rect);
        if (!layout) return;
        const Button* button = o.getComponent<Button>();
        ButtonLook look = ButtonLook::None;
        float shade = 1, fade = 1;
        if (button) {
            if (!button->enabled())
                look = ButtonLook::Disabled, shade = 0.55f, fade = 0.6f;
            else if (!button->clickable())
                look = ButtonLook::NotInteractable, shade = 0.6f, fade = 0.7f;
            else if (pressed == &o)
                look = ButtonLook::Pressed, shade = 0.7f;
            else
                look = ButtonLook::Normal;
        }
        if (const Image* image = o.getComponent<Image>(); image && image->enabled()) {
            ScreenItem item;
            item.rect = rect;
            glm::vec4 c = image->color();
            if (!button && c == glm::vec4(1) && o.childCount() > 0 &&
                !o.getComponent<RectTransform>())
                c = kBackdrop;
            item.color = {glm::vec3(c) * shade, c.a * alpha * fade};
            item.fill = image->fillAmount();
            item.look = look;
            item.object = &o;
            if (button) item.shortcut = keyHint(shortcutOf(o));
            if (!item.shortcut.empty()) placeHint(item, rect);
            layout->items.push_back(std::move(item));
        }
        const Text* text = o.getComponent<Text>();
        if ((text && text->enabled()) || (button && !hasOwnText(o) && !goneButton(o))) {
            ScreenItem item;
            item.kind = ScreenItem::Kind::Text;
            item.rect = rect;
            item.rect.max.x = std::max(item.rect.min.x, std::min(item.rect.max.x, clipRight));
            if (text && text->enabled()) {
                item.text = text->text();
                item.color = {glm::vec3(text->color()), text->color().a * alpha * fade};
                item.fontPixels = text->fontSize() * scale;
            } else {
                item.text = labelFromName(o.name());
                item.color = {0.1f, 0.1f, 0.12f, alpha * fade};
                item.fontPixels = 40 * scale;
            }
            item.look = look;
            item.object = &o;
            layout->items.push_back(std::move(item));
        }
    }

    void walk(Object& o, const Box& parent, float alpha) {
        if (!o.activeInHierarchy()) return;
        for (const Canvas* c : o.getComponents<Canvas>())
            if (!c->enabled()) return;
        for (const CanvasGroup* g : o.getComponents<CanvasGroup>())
            if (g->enabled()) alpha *= g->alpha();
        emitAndDescend(o, parent, alpha);
    }

    // Children laid out in the box of their parent.
    void children(Object& o, const Box& box, float alpha) {
        const glm::vec2 size = box.max - box.min;
        // Siblings without rectangles all at the centre would cover one
        // another: they are stacked in a column instead.
        std::vector<Object*> column;
        for (int i = 0; i < o.childCount(); ++i) {
            Object* c = o.child(i);
            if (!c || !c->activeInHierarchy() || c->getComponent<RectTransform>() || !isUi(*c))
                continue;
            const glm::vec3 p = c->transform().localPosition();
            const glm::vec2 n = naturalSize(*c, size);
            if (p.x == 0 && p.y == 0 && n.x > 0) column.push_back(c);
        }
        float columnHeight = 0;
        if (column.size() > 1)
            for (Object* c : column) columnHeight += naturalSize(*c, size).y + kColumnGap;
        float columnTop = (box.min.y + box.max.y) / 2 + (columnHeight - kColumnGap) / 2;

        for (int i = 0; i < o.childCount(); ++i) {
            Object* c = o.child(i);
            if (!c) continue;
            Box b;
            const glm::vec2 local = glm::vec2(c->transform().localPosition());
            if (const RectTransform* rt = c->getComponent<RectTransform>()) {
                const glm::vec2 a0 = box.min + size * rt->anchorMin();
                const glm::vec2 a1 = box.min + size * rt->anchorMax();
                const glm::vec2 s = (a1 - a0) + rt->size();
                const glm::vec2 pivotAt = a0 + (a1 - a0) * rt->pivot() + local;
                b.min = pivotAt - s * rt->pivot();
                b.max = b.min + s;
            } else {
                glm::vec2 n = naturalSize(*c, size);
                if (n.x <= 0) {
                    b.min = box.min + local;
                    b.max = box.max + local;
                } else if (column.size() > 1 &&
                           std::find(column.begin(), column.end(), c) != column.end()) {
                    const glm::vec2 mid = (box.min + box.max) / 2.0f;
                    b.max = {mid.x + n.x / 2, columnTop};
                    b.min = {mid.x - n.x / 2, columnTop - n.y};
                    columnTop -= n.y + kColumnGap;
                } else {
                    const glm::vec2 at = (box.min + box.max) / 2.0f + local;
                    b.min = at - n / 2.0f;
                    b.max = at + n / 2.0f;
                }
            }
            walk(*c, b, alpha);
        }
    }

    // A button whose picture is switched off is gone from the screen (a
    // used step's button stays where it was, no longer drawn): its label and
    // whatever else it holds go with it, or used buttons' words would pile
    // up where the next one stands.
    static bool goneButton(const Object& o) {
        const Image* image = o.getComponent<Image>();
        return o.getComponent<Button>() && image && !image->enabled();
    }

    void emitAndDescend(Object& o, const Box& box, float alpha) {
        const float outerClip = clipRight;
        emit(o, box, alpha);
        if (!goneButton(o)) children(o, box, alpha);
        clipRight = outerClip;
    }

    void run() {
        struct Root {
            Object* object;
            const Canvas* canvas;
            int order;
        };
        std::vector<Root> roots;
        int order = 0;
        world.visit([&](Object& o) {
            if (!o.activeInHierarchy()) return true;
            const Canvas* canvas = nullptr;
            for (const Canvas* c : o.getComponents<Canvas>()) canvas = c;
            if (!canvas) return true;
            for (const Object* p = o.parent(); p; p = p->parent())
                if (p->getComponent<Canvas>()) return true;  // drawn with its root canvas
            roots.push_back({&o, canvas, order++});
            return true;
        });
        std::stable_sort(roots.begin(), roots.end(), [](const Root& a, const Root& b) {
            return a.canvas->sortOrder() < b.canvas->sortOrder();
        });
        for (const Root& r : roots) {
            if (!r.canvas->enabled()) continue;
            const glm::vec2 ref = glm::max(r.canvas->referenceSize(), glm::vec2(1));
            scale = std::min(screen.x / ref.x, screen.y / ref.y);
            // The canvas covers the whole screen; its reference area is centred.
            const glm::vec2 extent = glm::vec2(screen) / scale;
            offset = {0, 0};
            Box whole{{0, 0}, extent};
            float alpha = 1;
            for (const CanvasGroup* g : r.object->getComponents<CanvasGroup>())
                if (g->enabled()) alpha *= g->alpha();
            children(*r.object, whole, alpha);
            // A canvas's own image (rare) is under its children.
            (void)r.order;
        }
    }
};

bool overlaps(const ScreenRect& a, const ScreenRect& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

float overlapArea(const ScreenRect& a, const ScreenRect& b) {
    const glm::vec2 size = glm::min(a.max, b.max) - glm::max(a.min, b.min);
    return size.x > 0 && size.y > 0 ? size.x * size.y : 0;
}

bool within(const Object* o, const Object* root) {
    for (; o; o = o->parent())
        if (o == root) return true;
    return false;
}

// A tag hint goes where it covers nothing drawn: under its button, over it,
// left of it or right of it, kept on screen; where every place is taken, the
// one that covers least. What covers a hint's place: labels, other buttons'
// pictures, other pictures not under the button (a backdrop the button stands
// on covers every place alike), and hints placed before it. The button and
// what it holds are its own.
void clearTags(ScreenLayout& layout) {
    const glm::vec2 screen(layout.screen);
    std::vector<ScreenRect> placed;
    for (ScreenItem& item : layout.items) {
        if (item.shortcut.empty()) continue;
        const ScreenRect& b = item.rect;
        ScreenRect& h = item.shortcutRect;
        const bool inside =
            h.min.x >= b.min.x && h.max.x <= b.max.x && h.min.y >= b.min.y && h.max.y <= b.max.y;
        if (inside) {
            placed.push_back(h);
            continue;
        }
        const glm::vec2 size = h.size();
        const auto at = [&](glm::vec2 min) {
            min = glm::clamp(min, glm::vec2(0), glm::max(glm::vec2(0), screen - size));
            return ScreenRect{min, min + size};
        };
        const float midX = b.center().x - size.x / 2, midY = b.center().y - size.y / 2;
        const ScreenRect places[] = {
            at({midX, b.max.y}),
            at({midX, b.min.y - size.y}),
            at({b.min.x - size.x, midY}),
            at({b.max.x, midY}),
        };
        float best = std::numeric_limits<float>::infinity();
        for (const ScreenRect& place : places) {
            float covered = 0;
            for (const ScreenItem& other : layout.items) {
                if (within(other.object, item.object)) continue;
                const bool label = other.kind == ScreenItem::Kind::Text && !other.text.empty();
                const bool picture = other.kind == ScreenItem::Kind::Image &&
                                     !(other.rect.contains(b.min) && other.rect.max.x >= b.max.x &&
                                       other.rect.max.y >= b.max.y);
                if ((label || picture) && overlaps(place, other.rect))
                    covered += overlapArea(place, other.rect);
            }
            for (const ScreenRect& other : placed) covered += overlapArea(place, other);
            // A place off the screen's edge, pushed back on, may sit on its button.
            covered += overlapArea(place, b);
            if (covered < best) best = covered, h = place;
            if (covered == 0) break;
        }
        placed.push_back(h);
    }
}

}  // namespace

std::string keyHint(const std::string& keys) {
    if (keys.empty()) return {};
    std::string hint = "[";
    std::size_t from = 0;
    while (true) {
        const std::size_t to = keys.find('/', from);
        const std::string key = keys.substr(from, to == std::string::npos ? to : to - from);
        hint += key == "Escape" ? std::string("Esc") : key;
        if (to == std::string::npos) break;
        hint += '/';
        from = to + 1;
    }
    return hint + "]";
}

std::string labelFromName(const std::string& name) {
    std::string base = name;
    for (const char* suffix : {"Btn", "btn", "Button", "button"})
        if (base.size() > std::string(suffix).size() && base.ends_with(suffix)) {
            base.resize(base.size() - std::string(suffix).size());
            break;
        }
    std::string out;
    for (std::size_t i = 0; i < base.size(); ++i) {
        const char c = base[i];
        if (c == '_' || c == '-') {
            out += ' ';
            continue;
        }
        if (i > 0 && std::isupper(static_cast<unsigned char>(c)) &&
            std::islower(static_cast<unsigned char>(base[i - 1])))
            out += ' ';
        out += (i == 0 ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c);
    }
    return out;
}

ScreenLayout layoutScreens(const World& world, glm::ivec2 screen, const Object* pressed,
                           const Controls* controls, const Object* dragged, glm::vec2 draggedBy) {
    ScreenLayout layout;
    layout.screen = screen;
    Walker w(world, screen);
    w.pressed = pressed;
    std::map<const Object*, std::string> keys;
    if (controls) {
        keys = keyLabels(world, *controls, reachableOn(world, screen));
        w.keys = &keys;
    }
    w.dragged = dragged;
    w.draggedBy = draggedBy;
    w.layout = &layout;
    w.run();
    clearTags(layout);
    return layout;
}

namespace {

// Everything that takes a press, where it is drawn, in drawing order.
struct PressTargets {
    std::vector<std::pair<Object*, ScreenRect>> items;

    PressTargets(const World& world, glm::ivec2 screen) {
        Walker w(world, screen);
        // A button whose picture is switched off is gone (Walker::goneButton):
        // it takes no press, or a used step's button would catch the presses
        // meant for the one shown where it stood.
        w.onItem = [&](Object& o, const ScreenRect& r) {
            const Image* image = o.getComponent<Image>();
            if (image ? image->enabled() : o.getComponent<Button>() != nullptr)
                items.push_back({&o, r});
        };
        w.run();
    }

    // Later items are drawn over earlier ones; the topmost image or button
    // under the point takes the press, for the nearest button at or above it
    // (a panel over the screen stops presses to what is under it).
    Button* at(glm::vec2 point) const {
        Object* top = nullptr;
        for (const auto& [o, r] : items)
            if (r.contains(point)) top = o;
        for (Object* o = top; o; o = o->parent())
            if (Button* b = o->getComponent<Button>()) return b;
        return nullptr;
    }

    const ScreenRect* rectOf(const Object& o) const {
        for (const auto& [item, r] : items)
            if (item == &o) return &r;
        return nullptr;
    }
};

}  // namespace

Button* buttonAt(const World& world, glm::ivec2 screen, glm::vec2 point) {
    return PressTargets(world, screen).at(point);
}

ControlState::Reachable reachableOn(const World& world, glm::ivec2 screen) {
    auto targets = std::make_shared<const PressTargets>(world, screen);
    return [targets](const Button& b) {
        const ScreenRect* r = targets->rectOf(b.object());
        return r && targets->at(r->center()) == &b;
    };
}

bool rectOf(const World& world, glm::ivec2 screen, const Object& object, ScreenRect& out) {
    Walker w(world, screen);
    w.wanted = &object;
    w.found = &out;
    w.run();
    return w.foundIt;
}

Button* pressAt(World& world, glm::ivec2 screen, glm::vec2 point) {
    Button* b = buttonAt(world, screen, point);
    if (!b || !b->clickable()) return nullptr;
    return b->click() ? b : nullptr;
}

}  // namespace engine::window
