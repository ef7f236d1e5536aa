#pragma once

// The gallery builds real views with fixture data and writes a picture of each
// state, light and dark. Each area registers its states from its own file
// tools/gallery/states_<area>.cpp:
//
//   VELMORA_GALLERY_STATE(readmeShort, "readme-short", 360, 240) {
//       auto* view = new ReadmeWebView;
//       ...
//       return view;
//   }
//
// A state whose picture is only ready after asynchronous work (a web page)
// registers with registerGalleryState() and a readiness test; the gallery runs
// the event loop until it holds (at most galleryWaitMs()).

#include <QSize>
#include <QString>

#include <functional>

class QWidget;

using GalleryBuilder = std::function<QWidget*()>;
using GalleryReady = std::function<bool(QWidget*)>;

// The longest wait for asynchronous work of a state: 10 s, times
// VELMORA_TEST_TIME_SCALE when that is a positive number (the tests hand theirs
// down, for busy machines).
int galleryWaitMs();

// Registers a state: `build` makes the top-level widget (the gallery owns and
// deletes it), which is shown at `size` and pictured once `ready` holds.
void registerGalleryState(QString name, QSize size, GalleryBuilder build, GalleryReady ready = {});

struct GalleryRegistration {
    GalleryRegistration(QString name, QSize size, GalleryBuilder build, GalleryReady ready = {}) {
        registerGalleryState(std::move(name), size, std::move(build), std::move(ready));
    }
};

#define VELMORA_GALLERY_STATE(id, name, width, height)                                               \
    static QWidget* galleryBuild_##id();                                                             \
    static const GalleryRegistration galleryRegistration_##id(name, QSize(width, height), &galleryBuild_##id); \
    static QWidget* galleryBuild_##id()
