// The end of each interrupt, queues, deferred tasks and events.
#include "internal.h"

#define DTQueue ((QHdr *)0x0D92)

typedef struct {
    QElem *qLink;
    int16_t qType, dtFlags;
    Routine dtAddr;
    uint32_t dtParam;
} DeferredTask;

enum { MAX_EVENTS = 64 };

static struct {
    uint16_t what;
    uint32_t message;
} events[MAX_EVENTS];
static volatile int event_count;

static volatile bool interrupted;
volatile uint32_t vbl_calls;

// An empty queue has neither head nor tail, and the first element then goes into qHead rather than
// behind another.
void enqueue(void *element, QHdr *queue) {
    const uint16_t sr = interrupts_off();
    ((QElem *)element)->qLink = NULL;
    *(queue->qTail ? &queue->qTail->qLink : &queue->qHead) = element;
    queue->qTail = element;
    restore_interrupts(sr);
}

void *dequeue_first(QHdr *queue) {
    const uint16_t sr = interrupts_off();
    QElem *first = queue->qHead;
    // Without clearing the tail, the next enqueue would link its element to one that has left the
    // queue.
    if (first && !(queue->qHead = first->qLink)) queue->qTail = NULL;
    restore_interrupts(sr);
    return first;
}

// Deferred tasks run with interrupts on, but never inside one another.
void finish_interrupt(void) {
    static bool running_tasks;
    interrupted = true;
    // An interrupt during a task leaves its own tasks to the loop below, which asks the queue
    // again each time.
    if (running_tasks) return;
    running_tasks = true;
    for (DeferredTask *task; (task = dequeue_first(DTQueue));) {
        restore_interrupts(0x2000);
        call(task->dtAddr, &(Registers){.a[1] = task->dtParam});
        // The queue is found empty and the flag cleared under one mask, so no task can arrive
        // between the two and be left behind.
        interrupts_off();
    }
    running_tasks = false;
}

// STOP opens the mask and sleeps in one step, so no interrupt can slip in between.
void idle(void) {
    const uint16_t sr = interrupts_off();
    // An interrupt between the caller's test of its condition and this call leaves the flag set,
    // so the sleep is skipped.
    if (!interrupted) __asm__ volatile("stop #0x2000; ori.w #0x0700,%%sr" : : : "memory", "cc");
    interrupted = false;
    restore_interrupts(sr);
}

static void post_event(Registers *r) {
    const uint16_t sr = interrupts_off();
    // Beyond 64 events nothing is recorded, though the caller still gets 0.
    if (event_count < MAX_EVENTS) {
        events[event_count].what = r->a[0];
        events[event_count].message = r->d[0];
        event_count++;
    }
    restore_interrupts(sr);
    r->d[0] = 0;
}

int events_posted(uint16_t what, uint32_t message) {
    int count = 0;
    for (int i = 0; i < event_count; i++) count += events[i].what == what && events[i].message == message;
    return count;
}

static void do_vbl_task(Registers *r) {
    vbl_calls++;
    r->d[0] = 0;
}

void start_interrupts(void) {
    install_trap(0xA02F, post_event);
    install_trap(0xA072, do_vbl_task);
    LONG_AT(0x64) = (uint32_t)level_1_interrupt;
}
