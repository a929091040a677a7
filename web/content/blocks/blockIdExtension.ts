// Gives every block container a unique id after each local change.
import { Extension } from "@tiptap/core";
import { Plugin, PluginKey } from "@tiptap/pm/state";
import { ySyncPluginKey } from "@tiptap/y-tiptap";
import { newId } from "@/content/ids";

export const blockIdPluginKey = new PluginKey("blockId");

export const BlockIds = Extension.create({
  name: "blockId",
  addProseMirrorPlugins: () => [
    new Plugin({
      key: blockIdPluginKey,
      appendTransaction(transactions, _old, state) {
        // Remote changes keep the ids their author gave them.
        const local = transactions.some(
          (tr) => tr.docChanged && !(tr.getMeta(ySyncPluginKey) as { isChangeOrigin?: boolean } | undefined)?.isChangeOrigin,
        );
        if (!local) return null;
        const seen = new Set<string>();
        const tr = state.tr;
        state.doc.descendants((node, pos) => {
          if (node.type.name !== "blockContainer") return true;
          const id = node.attrs.id as unknown;
          if (typeof id === "string" && id !== "" && !seen.has(id)) {
            seen.add(id);
          } else {
            const fresh = newId();
            seen.add(fresh);
            tr.setNodeAttribute(pos, "id", fresh);
          }
          return true;
        });
        if (!tr.docChanged) return null;
        return tr.setMeta("addToHistory", false);
      },
    }),
  ],
});
