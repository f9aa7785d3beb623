// LinkedPageObject: a page object together with the plain proxy that calls
// it back, linked both ways, as a plug-in's view makes them in
// createServices: the page object first, then the proxy on the same bus with
// the page object as its callback, then the proxy handed to the page object
// as its service interface. Reset (and destruction) undo it in the order
// that keeps the proxy's event thread off a destroyed callback: unlink, the
// proxy, then the page object.
//
// Ownership: owns both. The frame and the bus are borrowed; the bus must
// outlive the pair.
// Threading: GUI thread, like the page object.
#pragma once

#include <memory>

class PVMsgBus;
class QWebFrame;

template <class Page, class Proxy, class Interface>
class LinkedPageObject {
public:
    using Link = void (Page::*)(Interface*);

    explicit LinkedPageObject(Link link) : mLink(link) {}
    ~LinkedPageObject() { reset(); }
    LinkedPageObject(const LinkedPageObject&) = delete;
    LinkedPageObject& operator=(const LinkedPageObject&) = delete;

    // Makes the pair when it does not exist yet.
    void create(QWebFrame* frame, PVMsgBus* bus) {
        if (mPage) {
            return;
        }
        mPage = std::make_unique<Page>(frame, bus);
        mProxy = std::make_unique<Proxy>(bus, *mPage);
        ((*mPage).*mLink)(mProxy.get());
    }
    void reset() {
        if (mPage) {
            ((*mPage).*mLink)(nullptr);
        }
        mProxy.reset();
        mPage.reset();
    }

    Page* page() const { return mPage.get(); }
    Proxy* proxy() const { return mProxy.get(); }

private:
    Link mLink;
    std::unique_ptr<Page> mPage;
    std::unique_ptr<Proxy> mProxy;
};
