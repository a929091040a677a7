// The icon of a property type and of a view type.
import {
  AlignLeft,
  Calendar,
  CheckSquare,
  CircleDot,
  Clock,
  Hash,
  Kanban,
  Link,
  List,
  Tags,
  Table,
  Type,
  User,
  Fingerprint,
  type LucideIcon,
} from "lucide-react";
import type { PropertyType } from "../types";
import type { ViewType } from "../views/record";

const ICONS: Record<PropertyType, LucideIcon> = {
  title: Type,
  text: AlignLeft,
  number: Hash,
  select: List,
  multi_select: Tags,
  status: CircleDot,
  date: Calendar,
  checkbox: CheckSquare,
  person: User,
  url: Link,
  created_time: Clock,
  created_by: User,
  edited_time: Clock,
  edited_by: User,
  started_time: Clock,
  completed_time: Clock,
  unique_id: Fingerprint,
};

export function PropertyTypeIcon({ type, className = "size-4 shrink-0 text-muted-foreground" }: { type: PropertyType; className?: string }) {
  const Icon = ICONS[type];
  return <Icon aria-hidden className={className} />;
}

export function ViewTypeIcon({ type, className = "size-4 shrink-0" }: { type: ViewType; className?: string }) {
  const Icon = type === "kanban" ? Kanban : Table;
  return <Icon aria-hidden className={className} />;
}
