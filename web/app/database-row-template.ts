// "Save as template" on a database row from the node menu: the row's cells,
// title, icon, cover and body become a row template of its database.
import { useCallback } from "react";
import { useNavigate } from "@tanstack/react-router";
import { getNode } from "@/content/index-doc";
import { saveRowAsTemplate } from "@/databases/template-bodies";
import { useWorkspace } from "@/app/workspace-provider";
import { runTemplateAction } from "@/app/templates/template-workspace";
import { savedTemplateNotice } from "@/app/sidebar/node-menu";

export function useSaveRowAsTemplate(): (rowId: string) => void {
  const { workspaceId, indexDoc, docs, userId, access } = useWorkspace();
  const navigate = useNavigate();
  return useCallback(
    (rowId: string) => {
      const dbId = getNode(indexDoc, rowId)?.parentId;
      if (!dbId) return;
      void runTemplateAction(access.readOnly, async () => {
        const handle = await docs.openDatabase(dbId);
        try {
          return await saveRowAsTemplate({ index: indexDoc, db: handle.doc, dbId, userId }, { openPage: (id) => docs.openPage(id) }, rowId);
        } finally {
          handle.release();
        }
      }).then((saved) => {
        if (saved)
          savedTemplateNotice(saved.strippedDatabases, () =>
            void navigate({ to: "/w/$workspaceId/d/$dbId/t/$templateId", params: { workspaceId, dbId, templateId: saved.templateId } }),
          );
      });
    },
    [access.readOnly, docs, indexDoc, navigate, userId, workspaceId],
  );
}
