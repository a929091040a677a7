// The confirmation before a template is deleted.
import { ConfirmDialog } from "@/app/kit/confirm-dialog";
import { templateName } from "./template-workspace";

export function DeleteTemplateDialog({
  name,
  open,
  onOpenChange,
  onConfirm,
}: {
  name: string;
  open: boolean;
  onOpenChange(open: boolean): void;
  onConfirm(): Promise<unknown> | void;
}) {
  return (
    <ConfirmDialog
      open={open}
      onOpenChange={onOpenChange}
      title={`Delete “${templateName({ name })}”?`}
      description="This removes the template permanently. Pages already created from it won't be affected."
      confirmLabel="Delete template"
      onConfirm={onConfirm}
    />
  );
}
