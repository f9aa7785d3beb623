/* Doubly linked list of element pointers under every container. */
#include "kavro/ktl/ktl.h"

/* Keeps a chain of nodes, each carrying an element pointer and a priority, with head and tail
   stored in the list record. Insertion, ordered adding and appending create a node and link it in;
   unlinking takes a node out and leaves it to the caller, while removing frees it too. Elements
   are never freed here, so the caller has to release them before dropping their nodes. An empty
   list has both head and tail NULL, which zeroed memory already provides. */
ktl_linkedlist* ktl_linkedlist_create(void) {
    return (ktl_linkedlist*)ktl_calloc(1, sizeof(ktl_linkedlist));
}

int ktl_linkedlist_clear(ktl_linkedlist* list) {
    if (!list)
        return 1;
    ktl_linkedlist_node* n = list->head;
    while (n) {
        /* Saved first, because n cannot be read once it is freed. */
        ktl_linkedlist_node* next = n->next;
        ktl_free(n);
        n = next;
    }
    list->head = list->tail = NULL;
    return 0;
}

int ktl_linkedlist_destroy(ktl_linkedlist* list) {
    if (!list)
        return 1;
    ktl_linkedlist_clear(list);
    ktl_free(list);
    return 0;
}

int ktl_linkedlist_size(ktl_linkedlist* list, int* out) {
    if (!list || !out)
        return 1;
    int n = 0;
    for (ktl_linkedlist_node* p = list->head; p; p = p->next)
        ++n;
    *out = n;
    return 0;
}

ktl_linkedlist_node* ktl_linkedlist_head(ktl_linkedlist* list) {
    return list ? list->head : NULL;
}

ktl_linkedlist_node* ktl_linkedlist_tail(ktl_linkedlist* list) {
    return list ? list->tail : NULL;
}

/* Links a node made by the caller in front of before, or at the end when before is NULL. In an
   empty list before is ignored. A non-NULL before must belong to this list. */
int ktl_linkedlist_insert_item(ktl_linkedlist* list, ktl_linkedlist_node* before, ktl_linkedlist_node* node) {
    if (!list || !node)
        return 1;
    if (!list->head) {
        node->prev = node->next = NULL;
        list->head = list->tail = node;
    } else if (!before) {
        node->prev = list->tail;
        node->next = NULL;
        list->tail->next = node;
        list->tail = node;
    } else if (before == list->head) {
        node->prev = NULL;
        node->next = before;
        before->prev = node;
        list->head = node;
    } else {
        node->prev = before->prev;
        node->next = before;
        before->prev->next = node;
        before->prev = node;
    }
    return 0;
}

static ktl_linkedlist_node* new_node(void* element, int32_t priority) {
    ktl_linkedlist_node* n = (ktl_linkedlist_node*)ktl_calloc(1, sizeof *n);
    if (n) {
        n->element = element;
        n->priority = priority;
    }
    return n;
}

int ktl_linkedlist_insert(ktl_linkedlist* list, ktl_linkedlist_node* before, void* element) {
    if (!list)
        return 1;
    ktl_linkedlist_node* n = new_node(element, 0);
    if (!n)
        return 1;
    return ktl_linkedlist_insert_item(list, before, n);
}

/* Keeps descending priority, with equal priorities in order of arrival: adding 3 to 5, 3, 1 puts
   it between 3 and 1. */
int ktl_linkedlist_add(ktl_linkedlist* list, int32_t priority, void* element) {
    if (!list)
        return 1;
    ktl_linkedlist_node* n = new_node(element, priority);
    if (!n)
        return 1;
    ktl_linkedlist_node* at = list->head;
    while (at && at->priority >= priority)
        at = at->next;
    return ktl_linkedlist_insert_item(list, at, n);
}

int ktl_linkedlist_append(ktl_linkedlist* list, ktl_linkedlist_node* after, void* element) {
    if (!list)
        return 1;
    /* A filled list needs a node to append after; NULL is accepted only when the list is empty. */
    if (list->head && !after)
        return 1;
    ktl_linkedlist_node* n = new_node(element, 0);
    if (!n)
        return 1;
    if (!list->head) {
        list->head = list->tail = n;
        return 0;
    }
    n->prev = after;
    n->next = after->next;
    if (after->next)
        after->next->prev = n;
    after->next = n;
    if (after == list->tail)
        list->tail = n;
    return 0;
}

int ktl_linkedlist_remove(ktl_linkedlist* list, ktl_linkedlist_node* node) {
    int rc = ktl_linkedlist_unlink(list, node);
    if (rc == 0)
        ktl_free(node);
    return rc;
}

/* The neighbours, or head and tail at the ends, are joined around the node. Its own links are
   cleared last, since they are needed until then. */
int ktl_linkedlist_unlink(ktl_linkedlist* list, ktl_linkedlist_node* node) {
    if (!list || !node)
        return 1;
    if (node->prev)
        node->prev->next = node->next;
    else
        list->head = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        list->tail = node->prev;
    node->prev = node->next = NULL;
    return 0;
}
