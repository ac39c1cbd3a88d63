// Built into the test programs of a ThreadSanitizer build only (KAVEL_TSAN,
// scripts/tsan.sh). Debian's Qt is not instrumented: a call queued with
// QMetaObject::invokeMethod reaches the other thread through Qt's event
// queue, whose lock is a futex inside libQt6Core, so ThreadSanitizer never
// sees that the caller's work comes before the call, and reports every
// capture of every such call as a race. This program's own definition of
// the function the invokeMethod templates call wraps each call so that
// ThreadSanitizer sees the order the queue really gives, and no more:
// what the caller did before queueing happens before the call; the call
// happens before its captures are destroyed and, for a blocking call,
// before the caller goes on. Anything else the two threads share is
// checked as before.
#include <QObject>

#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

#include <cstdlib>

namespace {

using QtPrivate::QSlotObjectBase;

// Each operation on the wrapped call starts with an acquire and a call ends
// with a release, on the wrapper's address: the caller released it before
// queueing, and whoever destroys it (the last of the queue and the caller
// to let go) or waits for it acquires it.
class OrderedCall final : public QSlotObjectBase {
public:
    explicit OrderedCall(QSlotObjectBase* call) : QSlotObjectBase(&Impl), call_(call) {}

private:
    static void Impl(int which, QSlotObjectBase* base, QObject* receiver, void** args, bool* ret) {
        auto* self = static_cast<OrderedCall*>(base);
        __tsan_acquire(self);
        switch (which) {
        case Destroy:
            self->call_->destroyIfLastRef();
            delete self;
            break;
        case Call:
            self->call_->call(receiver, args);
            __tsan_release(self);
            break;
        case Compare:
            *ret = self->call_->compare(args);
            break;
        default:
            break;
        }
    }

    QSlotObjectBase* call_;
};

using InvokeFn = bool (*)(QObject*, QSlotObjectBase*, Qt::ConnectionType, void*);

// Qt's own definition, the next one after this program's.
InvokeFn QtInvoke() {
    static const auto fn = reinterpret_cast<InvokeFn>(
        dlsym(RTLD_NEXT, "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15"
                         "QSlotObjectBaseEN2Qt14ConnectionTypeEPv"));
    if (!fn)
        std::abort(); // a Qt without it: the queued calls would go nowhere
    return fn;
}

} // namespace

bool QMetaObject::invokeMethodImpl(QObject* object, QSlotObjectBase* slot, Qt::ConnectionType type,
                                   void* ret) {
    auto* ordered = new OrderedCall(slot);
    const bool blocking = type == Qt::BlockingQueuedConnection;
    if (blocking)
        ordered->ref(); // kept until the call has been waited for
    __tsan_release(ordered);
    const bool called = QtInvoke()(object, ordered, type, ret);
    if (blocking) {
        __tsan_acquire(ordered);
        ordered->destroyIfLastRef();
    }
    return called;
}
